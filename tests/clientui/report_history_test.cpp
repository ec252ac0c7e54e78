// After the audit, on the real window: earlier reports (the dialog pages,
// filters and opens one into the findings), the comparison with the
// previous report of a domain (each kind of change, volatile parts masked),
// problems first (hidden cards counted, F8 and Shift+F8) and the names a
// screen reader announces.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "clientui/audit_progress_bar.h"
#include "clientui/compare_dialog.h"
#include "clientui/directory.h"
#include "clientui/earlier_reports_dialog.h"
#include "clientui/problem_filter.h"
#include "clientui/run.h"
#include "ops_fixture.h"
#include "support/fake_reports.h"

namespace {

using opstest::OpsWindow;
using testsupport::HeldReport;

std::string check(const std::string& id, const std::string& status, const std::string& why,
                  const std::string& evidence = "null") {
  return R"({"id":")" + id + R"(","category":"mail","status":")" + status + R"(","explanation":")" +
         why + R"(","evidence":)" + evidence + R"(,"vantage":"eu","duration_ms":7})";
}

// 23 reports, newest first: a page of 20 and one of 3. b.test's last two
// differ in every way a comparison names.
std::vector<HeldReport> heldReports() {
  std::vector<HeldReport> out;
  out.push_back({"rep-b2",
                 "b.test",
                 "completed",
                 "2026-12-21T10:23:00Z",
                 {check("a", "pass", "fine"), check("b", "pass", "first seen"),
                  check("c", "fail", "broke"), check("d", "warn", "now this"),
                  check("f", "pass", "answered in 12ms at 2026-12-21T10:23:01Z",
                        R"({"elapsed_ms":3,"host":"mx1"})")}});
  for (int i = 22; i >= 2; --i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    out.push_back({"rep-" + n,
                   i % 2 ? "a.test" : "c.test",
                   "completed",
                   "2026-12-21T10:" + n + ":00Z",
                   {check("a", "pass", "fine")}});
  }
  out.push_back({"rep-b1",
                 "b.test",
                 "completed",
                 "2026-12-21T10:00:00Z",
                 {check("a", "fail", "broken"), check("c", "pass", "fine"),
                  check("d", "warn", "then that"), check("e", "info", "left out later"),
                  check("f", "pass", "answered in 30ms at 2026-12-20T09:00:00Z",
                        R"({"elapsed_ms":9,"host":"mx1"})")}});
  return out;
}

class ReportHistory : public OpsWindow {
 protected:
  void SetUp() override {
    OpsWindow::SetUp();
    testsupport::ServeReports(service, heldReports(),
                              {clientui::EarlierReportsDialog::kPageSize, 100});
  }

  clientui::EarlierReportsDialog* openEarlier() {
    shell->tabs->setCurrentIndex(0);
    QTest::keyClick(shell->window, Qt::Key_O, Qt::ControlModifier);
    clientui::EarlierReportsDialog* dialog = nullptr;
    EXPECT_TRUE(testsupport::waitUntil([&] {
      dialog = shell->window->findChild<clientui::EarlierReportsDialog*>();
      return dialog && dialog->isVisible();
    }));
    return dialog;
  }

  static QTreeWidget* list(QWidget* dialog, const char* name) {
    return dialog->findChild<QTreeWidget*>(QString::fromLatin1(name));
  }

  static QStringList shownDomains(QTreeWidget* tree) {
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (!tree->topLevelItem(i)->isHidden()) out << tree->topLevelItem(i)->text(0);
    }
    return out;
  }
};

TEST_F(ReportHistory, DialogPagesFiltersAndOpensAReport) {
  auto* dialog = openEarlier();
  ASSERT_NE(dialog, nullptr);
  QTreeWidget* tree = list(dialog, "earlierList");
  ASSERT_TRUE(testsupport::waitUntil([&] { return tree->topLevelItemCount() == 20; }));
  QTreeWidgetItem* first = tree->topLevelItem(0);
  EXPECT_EQ(first->text(0), QStringLiteral("b.test"));
  EXPECT_EQ(first->text(1), QStringLiteral("full"));
  EXPECT_EQ(first->text(2), QStringLiteral("COMPLETED"));
  EXPECT_EQ(first->text(3), QStringLiteral("2026-12-21 10:23:00 UTC"));
  EXPECT_EQ(first->text(4), QStringLiteral("3 passed, 1 warnings, 1 failures"));

  auto* more = dialog->findChild<QPushButton*>(QStringLiteral("earlierMore"));
  ASSERT_TRUE(more->isEnabled());
  more->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return tree->topLevelItemCount() == 23; }));
  EXPECT_FALSE(more->isEnabled()) << "a short page is the last";
  EXPECT_EQ(audittest::targets(service, "GET").back(), "/api/v1/reports?limit=20&before=rep-04");

  // Filtered as the operator types, in any case.
  QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("earlierFilter")),
                   QStringLiteral("B.T"));
  EXPECT_EQ(shownDomains(tree), (QStringList{QStringLiteral("b.test"), QStringLiteral("b.test")}));
  EXPECT_EQ(tree->currentItem()->text(3), QStringLiteral("2026-12-21 10:23:00 UTC"));

  // Opened through the findings view's own rendering.
  dialog->findChild<QPushButton*>(QStringLiteral("earlierOpen"))->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return summary() != nullptr; }));
  EXPECT_EQ(summary()->text(),
            QStringLiteral("Domain: b.test  |  Passed: 3  |  Warnings: 1  |  Failures: 1  |  "
                           "Total Checks: 5 (10ms)"));
  EXPECT_EQ(cards().size(), 5u);
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return shell->window->findChild<clientui::EarlierReportsDialog*>() == nullptr; }));
}

TEST_F(ReportHistory, AServiceWithoutAListIsNamed) {
  service.on("GET", "/api/v1/reports?limit=20",
             testsupport::Reply::Status("HTTP/1.1 405 Method Not Allowed"));
  auto* dialog = openEarlier();
  ASSERT_NE(dialog, nullptr);
  auto* message = dialog->findChild<QLabel*>(QStringLiteral("earlierMessage"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return message->isVisible(); }));
  EXPECT_TRUE(message->text().startsWith(QStringLiteral("This service does not list its reports")))
      << message->text().toStdString();
  EXPECT_EQ(list(dialog, "earlierList")->topLevelItemCount(), 0);
}

TEST_F(ReportHistory, CompareListsEachKindOfChangeWithBothStatuses) {
  auto* dialog = openEarlier();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return list(dialog, "earlierList")->topLevelItemCount() > 0; }));
  dialog->findChild<QPushButton*>(QStringLiteral("earlierOpen"))->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return cards().size() == 5; }));

  // From the findings menu's action, as the operator picks it.
  QAction* compare = nullptr;
  for (QAction* a : find("auditPage")->findChildren<QAction*>()) {
    if (a->text().startsWith(QStringLiteral("Compare with the previous report"))) compare = a;
  }
  ASSERT_NE(compare, nullptr);
  ASSERT_TRUE(compare->isEnabled());
  compare->trigger();
  clientui::CompareDialog* shown = nullptr;
  QTreeWidget* changes = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    shown = shell->window->findChild<clientui::CompareDialog*>();
    changes = shown ? list(shown, "compareList") : nullptr;
    return changes && changes->topLevelItemCount() > 0;
  }));
  QStringList rows;
  for (int i = 0; i < changes->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = changes->topLevelItem(i);
    rows << item->text(0) + u' ' + item->text(1) + u' ' + item->text(2) + u' ' + item->text(3);
  }
  // f differs only in its duration, time and elapsed_ms: not a change.
  EXPECT_EQ(rows, (QStringList{
                      QStringLiteral("worse c PASS FAIL"),
                      QStringLiteral("better a FAIL PASS"),
                      QStringLiteral("new b \u2014 PASS"),
                      QStringLiteral("gone e INFO \u2014"),
                      QStringLiteral("changed d WARN WARN"),
                  }));
  // Each status's emoji is its cell's icon, drawn in the colour-emoji font.
  EXPECT_FALSE(changes->topLevelItem(0)->icon(2).isNull());
  EXPECT_TRUE(changes->topLevelItem(2)->icon(2).isNull());
  EXPECT_EQ(changes->topLevelItem(4)->text(4), QStringLiteral("was: then that\nnow: now this"));
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("compareHeading"))->text(),
            QStringLiteral("5 changes since report rep-b1 of 2026-12-21 10:00:00 UTC."));
  EXPECT_EQ(audittest::targets(service, "GET").back(), "/api/v1/reports/rep-b1");
}

TEST_F(ReportHistory, ProblemsOnlyHidesAndCountsAndF8MovesTheFocus) {
  ASSERT_NO_FATAL_FAILURE(runAudit());
  const std::vector<clientui::Card*> all = cards();  // mx pass, spf warn, mta-sts fail
  ASSERT_EQ(all.size(), 3u);
  auto* note = find<QLabel>("problemsHiddenNote");
  EXPECT_FALSE(note->isVisible());

  QTest::keyClick(shell->window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(all[0]->isHidden());
  EXPECT_FALSE(all[1]->isHidden());
  EXPECT_FALSE(all[2]->isHidden());
  ASSERT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), QStringLiteral("1 passed or informational check hidden"));

  QTest::keyClick(shell->window, Qt::Key_F8);
  EXPECT_TRUE(testsupport::waitUntil([&] { return all[1]->hasFocus(); }));
  QTest::keyClick(shell->window, Qt::Key_F8);
  EXPECT_TRUE(testsupport::waitUntil([&] { return all[2]->hasFocus(); }));
  QTest::keyClick(shell->window, Qt::Key_F8);  // wraps around
  EXPECT_TRUE(testsupport::waitUntil([&] { return all[1]->hasFocus(); }));
  QTest::keyClick(shell->window, Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_TRUE(testsupport::waitUntil([&] { return all[2]->hasFocus(); }));

  // The order stays; off again, every card is back.
  EXPECT_EQ(cards(), all);
  QTest::keyClick(shell->window, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(all[0]->isHidden());
  EXPECT_FALSE(note->isVisible());
}

TEST_F(ReportHistory, F8ScrollsTheProblemIntoView) {
  auto* dialog = openEarlier();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return list(dialog, "earlierList")->topLevelItemCount() > 0; }));
  dialog->findChild<QPushButton*>(QStringLiteral("earlierOpen"))->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return cards().size() == 5; }));
  shell->window->resize(1020, 420);
  // The closed dialog leaves no window active offscreen; a window shortcut needs one.
  shell->window->activateWindow();
  ASSERT_TRUE(testsupport::waitUntil([&] { return shell->window->isActiveWindow(); }));
  auto* scroll = find<QScrollArea>("findingsScroll");
  scroll->verticalScrollBar()->setValue(0);
  QTest::keyClick(shell->window, Qt::Key_F8, Qt::ShiftModifier);  // the last problem: d
  clientui::Card* d = cards()[3];
  ASSERT_TRUE(testsupport::waitUntil([&] { return d->hasFocus(); }));
  const QRect inView(QPoint(0, 0), scroll->viewport()->size());
  EXPECT_TRUE(inView.contains(QRect(d->mapTo(scroll->viewport(), QPoint(0, 0)), d->size())))
      << scroll->verticalScrollBar()->value();
}

TEST_F(ReportHistory, ScreenReadersHearTheToolTheProgressAndTheApplication) {
  clientui::nameApplication();
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
  EXPECT_EQ(app->text(QAccessible::Name), QStringLiteral("Velmora"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(find("auditProgress"))->text(QAccessible::Name),
            QStringLiteral("Audit progress"));
  shell->tabs->setCurrentIndex(1);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return shell->toolListBox->findChild<QPushButton*>() != nullptr; }));
  auto* launch = shell->toolListBox->findChild<QPushButton*>();
  EXPECT_EQ(launch->text(), QStringLiteral("Launch Tool"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(launch)->text(QAccessible::Name),
            QStringLiteral("Launch Tool: DNS Lookup"));
  // The window's title is the one it always had: the name is not appended.
  EXPECT_EQ(shell->window->windowTitle(),
            QString::fromUtf8("Velmora \u2014 Professional DNS & Network Diagnostics"));
}

}  // namespace
