// The window as a screen reader sees it: every widget that takes the focus
// has a name and a role, and the status lines announce each new text.
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "clientui/tool_dialog.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/password_entry.h"
#include "clientui/widgets/status_line.h"
#include "ops_fixture.h"

namespace {

using opstest::OpsWindow;

// Text updates assistive technology was told about, while the test runs.
struct Announcements {
  struct Update {
    QObject* object;
    QString inserted;
  };
  static std::vector<Update>& list() {
    static std::vector<Update> updates;
    return updates;
  }
  static void handler(QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextUpdated) {
      list().push_back(
          {event->object(), static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted()});
    }
  }
  Announcements() {
    list().clear();
    QAccessible::installUpdateHandler(&handler);
    // Events reach the handler only while the platform's accessibility is
    // on, as it is when a screen reader runs.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  ~Announcements() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
  }
  bool heard(QObject* object, const QString& text) const {
    for (const Update& u : list())
      if (u.object == object && u.inserted == text) return true;
    return false;
  }
};

class ScreenReader : public OpsWindow {};

// What a screen reader names a widget by: its name, or the label that names
// it (on Linux a drop-down select's name is its current text, and its form
// label is related to it instead).
QStringList namesOf(QAccessibleInterface* iface) {
  QStringList names{iface->text(QAccessible::Name)};
  for (const auto& [other, relation] : iface->relations(QAccessible::Label))
    names << other->text(QAccessible::Name);
  return names;
}

// Roles a focusable widget must not have: they say nothing of what it is.
bool meaningfulRole(QAccessible::Role role) {
  return role != QAccessible::NoRole && role != QAccessible::Client &&
         role != QAccessible::Border && role != QAccessible::Pane;
}

void expectNamed(QWidget* root, const char* where) {
  int walked = 0;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // A widget with a focus proxy hands its focus on and is never focused.
    if (w->focusPolicy() == Qt::NoFocus || w->focusProxy() || !w->isVisibleTo(root) ||
        w->isWindow())
      continue;
    ++walked;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(iface, nullptr) << where;
    const std::string what = std::string(where) + ": " + w->metaObject()->className() + " " +
                             w->objectName().toStdString();
    EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << what;
    EXPECT_TRUE(meaningfulRole(iface->role())) << what << " role " << iface->role();
  }
  EXPECT_GT(walked, 3) << where;
}

TEST_F(ScreenReader, EveryFocusableWidgetHasANameAndARole) {
  ASSERT_NO_FATAL_FAILURE(runAudit());
  for (auto* accordion : find("findingsBox")->findChildren<clientui::Accordion*>())
    accordion->setOpen(0, true);
  for (int tab = 0; tab < shell->tabs->count(); ++tab) {
    shell->tabs->setCurrentIndex(tab);
    ASSERT_NO_FATAL_FAILURE(expectNamed(shell->window, qPrintable(shell->tabs->tabText(tab))));
  }
  clientui::showToolDialog(shell->window, shell->currentClient.get(), shell->loadedCatalog.front());
  auto* dialog = shell->window->findChild<clientui::ToolDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->isVisible(); }));
  expectNamed(dialog, "tool dialog");

  // The names that are not a widget's own text.
  struct Named {
    const char* what;
    QWidget* widget;
    const char* name;
    QAccessible::Role role;
  };
  const Named named[] = {
      {"domain entry", find("auditDomain"), "Domain", QAccessible::EditableText},
      {"profile select", find("auditProfile"), "Diagnostic Profile", QAccessible::ComboBox},
      {"endpoint entry", shell->endpointEntry, "API Endpoint", QAccessible::EditableText},
      {"token entry", shell->tokenEntry->lineEdit(), "Authentication Token",
       QAccessible::EditableText},
      {"reveal toggle", shell->tokenEntry->revealButton(), "Show token", QAccessible::CheckBox},
      {"connection status", shell->connectionStatus, "Connection status", QAccessible::StatusBar},
      {"audit status", find("auditStatus"), "Audit status", QAccessible::StatusBar},
      {"check card", cards().front(), "\u2705 PASS [dns] mx (12ms)", QAccessible::Grouping},
      {"tool input", dialog->inputEntry(), "Input Parameter", QAccessible::EditableText},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.what);
    ASSERT_NE(n.widget, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(n.widget);
    EXPECT_TRUE(namesOf(iface).contains(QString::fromUtf8(n.name)))
        << namesOf(iface).join(u'|').toStdString();
    EXPECT_EQ(iface->role(), n.role);
  }
}

// The findings area's menu, opened from the keyboard on a card: a popup
// menu whose every item is named by its caption.
TEST_F(ScreenReader, EveryItemOfTheFindingsMenuHasAName) {
  ASSERT_NO_FATAL_FAILURE(runAudit());
  clientui::Card* card = cards().front();
  card->setFocus(Qt::TabFocusReason);
  const QPoint at = card->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, card->mapToGlobal(at));
  QApplication::sendEvent(card, &event);
  QMenu* menu = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible();
  }));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::PopupMenu);
  QStringList names;
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* item = iface->child(i);
    if (item->role() == QAccessible::Separator) continue;
    EXPECT_EQ(item->role(), QAccessible::MenuItem) << i;
    names << item->text(QAccessible::Name);
  }
  EXPECT_EQ(names, (QStringList{
                       QStringLiteral("Copy title"), QStringLiteral("Copy explanation"),
                       QStringLiteral("Copy evidence"), QStringLiteral("Copy card"),
                       QStringLiteral("Copy report ID"), QStringLiteral("Copy report as Markdown"),
                       QString::fromUtf8("Save report as\u2026"),
                       QString::fromUtf8("Open an earlier report\u2026"),
                       QString::fromUtf8("Compare with the previous report of this "
                                         "domain\u2026"),
                       QStringLiteral("Show problems only"), QStringLiteral("Next problem"),
                       QStringLiteral("Previous problem")}));
  menu->close();
}

// Each status line tells a screen reader its new text, which it can read
// back through the line's text interface.
struct StatusCase {
  const char* name;
  std::function<void(OpsWindow&)> act;
  std::function<clientui::StatusLine*(OpsWindow&)> line;
  const char* text;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusAnnouncement : public OpsWindow, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusAnnouncement, AnnouncesEachNewText) {
  const StatusCase& c = GetParam();
  Announcements heard;
  c.act(*this);
  clientui::StatusLine* line = c.line(*this);
  const QString text = QString::fromUtf8(c.text);
  ASSERT_TRUE(testsupport::waitUntil([&] { return line->text() == text; }))
      << line->text().toStdString();
  EXPECT_TRUE(heard.heard(line, text));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(line);
  ASSERT_NE(iface->textInterface(), nullptr);
  EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()), text);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StatusAnnouncement,
    ::testing::Values(
        StatusCase{"ConnectingThenConnected", [](OpsWindow& t) { t.shell->connectButton->click(); },
                   [](OpsWindow& t) { return t.shell->connectionStatus; },
                   "Connected to svc (1.0, DB: pg). Loaded 1 diagnostic tools."},
        StatusCase{"ConnectingAtOnce", [](OpsWindow& t) { t.shell->connectButton->click(); },
                   [](OpsWindow& t) { return t.shell->connectionStatus; }, "Connecting to API..."},
        StatusCase{"AuditProgress", [](OpsWindow& t) { t.runAudit(); },
                   [](OpsWindow& t) { return t.find<clientui::StatusLine>("auditStatus"); },
                   "done"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
