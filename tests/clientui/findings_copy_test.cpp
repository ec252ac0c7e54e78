// Copying from the window: which texts can be selected, the context menu of
// the findings area on each of its parts, and what each copy action puts on
// the clipboard. All through the real window against a fake service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <ostream>
#include <string>

#include "clientui/directory.h"
#include "clientui/tool_card.h"
#include "clientui/tool_dialog.h"
#include "clientui/widgets/accordion.h"
#include "directory_qstring_print.h"
#include "ops_fixture.h"

namespace {

using clientui::Card;
using opstest::OpsWindow;

QLabel* labelOf(const Card* card, const char* name) {
  return card->findChild<QLabel*>(QString::fromLatin1(name));
}

// How a context menu is asked for.
enum class Opener { kMouse, kMenuKey, kShiftF10 };

// Opens the context menu of `target` as the right mouse button, the menu
// key or Shift+F10 on the focused `target` does, and returns the popup it
// opened.
QMenu* openMenu(QWidget* target, Opener opener, QPoint at = {-1, -1}) {
  if (at == QPoint(-1, -1)) at = target->rect().center();
  if (opener != Opener::kMouse) target->setFocus(Qt::TabFocusReason);
  if (opener == Opener::kShiftF10) {
    QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
  } else {
    QContextMenuEvent event(
        opener == Opener::kMenuKey ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, at,
        target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
  }
  QMenu* menu = nullptr;
  testsupport::waitUntil([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible();
  });
  return menu;
}

QStringList captions(const QMenu* menu) {
  QStringList out;
  for (const QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

// Clicks the item of the open `menu` captioned `caption`.
bool choose(QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions()) {
    if (a->text() != caption) continue;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    return testsupport::waitUntil([&] { return QApplication::activePopupWidget() == nullptr; });
  }
  return false;
}

class FindingsCopy : public OpsWindow {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpsWindow::SetUp());
    ASSERT_NO_FATAL_FAILURE(runAudit());
    ASSERT_EQ(cards().size(), 3u);
    QApplication::clipboard()->clear();
  }
  void TearDown() override {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    OpsWindow::TearDown();
  }
  Card* card(int i) const { return cards().at(static_cast<std::size_t>(i)); }
};

// Every text the service or a status puts on screen can be selected with
// the mouse and the keyboard, and stays plain text.
TEST_F(FindingsCopy, ServiceAndStatusTextsAreSelectablePlainText) {
  clientui::showToolDialog(shell->window, shell->currentClient.get(), shell->loadedCatalog.front());
  auto* dialog = shell->window->findChild<clientui::ToolDialog*>();
  ASSERT_NE(dialog, nullptr);
  auto* toolCard = find("toolListBox")->findChild<clientui::ToolCard*>();
  ASSERT_NE(toolCard, nullptr);

  struct Row {
    const char* name;
    QLabel* label;
  };
  const Row rows[] = {
      {"connection status", shell->connectionStatus},
      {"audit status", find<QLabel>("auditStatus")},
      {"summary line", summary()},
      {"card title", card(0)->titleLabel()},
      {"card subtitle", card(0)->findChildren<QLabel*>().at(1)},
      {"explanation", labelOf(card(0), "explanation")},
      {"evidence", labelOf(card(0), "evidence")},
      {"tool card title", toolCard->titleLabel()},
      {"tool card subtitle", toolCard->findChildren<QLabel*>().at(1)},
      {"tool card purpose", toolCard->content()->findChild<QLabel*>()},
      {"dialog heading", dialog->findChildren<QLabel*>().at(0)},
      {"dialog purpose", dialog->findChildren<QLabel*>().at(1)},
      {"tool result", dialog->resultLabel()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.label, nullptr);
    EXPECT_TRUE(row.label->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                            Qt::TextSelectableByKeyboard));
    EXPECT_EQ(row.label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(row.label->text().isEmpty());
  }
}

// The menu a part of the findings area opens, by mouse or from the keyboard.
struct MenuCase {
  const char* name;
  std::function<QWidget*(const FindingsCopy&)> target;
  Opener opener;
  QStringList captions;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

const QStringList kCardItems{QStringLiteral("Copy title"), QStringLiteral("Copy explanation"),
                             QStringLiteral("Copy evidence"), QStringLiteral("Copy card")};
const QStringList kReportItems{
    QStringLiteral("Copy report ID"),
    QStringLiteral("Copy report as Markdown"),
    QString::fromUtf8("Save report as\u2026"),
    QString::fromUtf8("Open an earlier report\u2026"),
    QString::fromUtf8("Compare with the previous report of this domain\u2026"),
    QStringLiteral("Show problems only"),
    QStringLiteral("Next problem"),
    QStringLiteral("Previous problem")};

class FindingsMenu : public FindingsCopy, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(FindingsMenu, OffersTheActionsOfWhatItOpensOn) {
  const MenuCase& c = GetParam();
  QWidget* target = c.target(*this);
  ASSERT_NE(target, nullptr);
  // On the box itself: under the last card, where no child is.
  const bool box = target->objectName() == QStringLiteral("findingsBox");
  QMenu* menu = openMenu(target, c.opener,
                         box ? QPoint(target->width() / 2, target->height() - 2) : QPoint(-1, -1));
  ASSERT_NE(menu, nullptr) << "no menu opened";
  EXPECT_EQ(captions(menu), c.captions);
  for (const QAction* a : menu->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Parts, FindingsMenu,
    ::testing::Values(
        MenuCase{"CardTitleByMouse", [](const FindingsCopy& t) { return t.card(1)->titleLabel(); },
                 Opener::kMouse, kCardItems + kReportItems},
        MenuCase{"EvidenceByMouse",
                 [](const FindingsCopy& t) {
                   auto* accordion = t.card(1)->findChild<clientui::Accordion*>();
                   accordion->setOpen(0, true);
                   return labelOf(t.card(1), "evidence");
                 },
                 Opener::kMouse, kCardItems + kReportItems},
        MenuCase{"CardByMenuKey", [](const FindingsCopy& t) { return t.card(2); }, Opener::kMenuKey,
                 kCardItems + kReportItems},
        // Keyboards without a menu key have Shift+F10.
        MenuCase{"CardByShiftF10", [](const FindingsCopy& t) { return t.card(1); },
                 Opener::kShiftF10, kCardItems + kReportItems},
        MenuCase{
            "AccordionHeaderByMenuKey",
            [](const FindingsCopy& t) -> QWidget* { return t.card(0)->findChild<QToolButton*>(); },
            Opener::kMenuKey, kCardItems + kReportItems},
        MenuCase{"SummaryByMenuKey", [](const FindingsCopy& t) { return t.summary(); },
                 Opener::kMenuKey, QStringList{QStringLiteral("Copy summary line")} + kReportItems},
        MenuCase{"SummaryByShiftF10", [](const FindingsCopy& t) { return t.summary(); },
                 Opener::kShiftF10,
                 QStringList{QStringLiteral("Copy summary line")} + kReportItems},
        MenuCase{"FindingsBoxBelowTheCards",
                 [](const FindingsCopy& t) { return t.find("findingsBox"); }, Opener::kMouse,
                 kReportItems}),
    [](const auto& info) { return std::string(info.param.name); });

// What each way of copying puts on the clipboard.
struct CopyCase {
  const char* name;
  std::function<void(FindingsCopy&)> act;
  const char* expected;  // UTF-8
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class FindingsClipboard : public FindingsCopy, public ::testing::WithParamInterface<CopyCase> {};

// The menu item `caption` of the menu that `target` opens by mouse.
void menuItem(QWidget* target, const char* caption) {
  QMenu* menu = openMenu(target, Opener::kMouse);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(choose(menu, QString::fromUtf8(caption))) << caption;
}

constexpr const char* kFirstEvidence = "{\n  \"hosts\": [\n    \"mx1\",\n    \"mx2\"\n  ]\n}";

TEST_P(FindingsClipboard, CopiesExactlyTheText) {
  const CopyCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(c.act(*this));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, FindingsClipboard,
    ::testing::Values(
        CopyCase{"CopyTitle",
                 [](FindingsCopy& t) { menuItem(t.card(0)->titleLabel(), "Copy title"); },
                 "\u2705 PASS [dns] mx (12ms)"},
        CopyCase{"CopyExplanation",
                 [](FindingsCopy& t) {
                   menuItem(labelOf(t.card(1), "explanation"), "Copy explanation");
                 },
                 "SPF ends in ~all"},
        CopyCase{"CopyEvidence", [](FindingsCopy& t) { menuItem(t.card(0), "Copy evidence"); },
                 kFirstEvidence},
        CopyCase{"CopyCard", [](FindingsCopy& t) { menuItem(t.card(2), "Copy card"); },
                 "\u274C FAIL [dns] mta-sts (12ms)\neu-west\nno policy at port 443\nnull"},
        CopyCase{"CopySelection",
                 [](FindingsCopy& t) {
                   QLabel* explanation = labelOf(t.card(0), "explanation");
                   explanation->setSelection(2, 8);  // "MX hosts"
                   menuItem(explanation, "Copy");
                 },
                 "MX hosts"},
        // Line breaks of a selection reach the clipboard as line feeds, as
        // Ctrl+C puts them there, not as the toolkit's paragraph marks.
        CopyCase{"CopySelectionAcrossLines",
                 [](FindingsCopy& t) {
                   t.card(0)->findChild<clientui::Accordion*>()->setOpen(0, true);
                   QLabel* evidence = labelOf(t.card(0), "evidence");
                   ASSERT_TRUE(testsupport::waitUntil([&] { return evidence->isVisible(); }));
                   evidence->setSelection(4, 20);
                   menuItem(evidence, "Copy");
                 },
                 "\"hosts\": [\n    \"mx1\""},
        CopyCase{"CopySummaryLine",
                 [](FindingsCopy& t) { menuItem(t.summary(), "Copy summary line"); },
                 "Domain: example.com  |  Passed: 1  |  Warnings: 1  |  Failures: 1  |  Total "
                 "Checks: 3 (36ms)"},
        CopyCase{"CopyReportID", [](FindingsCopy& t) { menuItem(t.summary(), "Copy report ID"); },
                 "rep-7f3a"},
        CopyCase{"CtrlCOnAFocusedCard",
                 [](FindingsCopy& t) {
                   t.card(0)->setFocus(Qt::TabFocusReason);
                   QTest::keyClick(t.card(0), Qt::Key_C, Qt::ControlModifier);
                 },
                 "\u2705 PASS [dns] mx (12ms)\neu-west\n2 MX hosts answer\n"
                 "{\n  \"hosts\": [\n    \"mx1\",\n    \"mx2\"\n  ]\n}"},
        CopyCase{"CtrlCOnASelectionOfTheStatusLine",
                 [](FindingsCopy& t) {
                   t.shell->tabs->setCurrentIndex(2);
                   clientui::StatusLine* line = t.shell->connectionStatus;
                   line->setFocus(Qt::TabFocusReason);
                   line->setSelection(0, 9);  // "Connected"
                   QTest::keyClick(line, Qt::Key_C, Qt::ControlModifier);
                 },
                 "Connected"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
