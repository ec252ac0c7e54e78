// The window without the mouse: Return in the fields that have a button to
// press, and Tab stopping only where the focus shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "audit_fixture.h"
#include "clientui/tool_dialog.h"
#include "clientui/widgets/focus_label.h"
#include "clientui/widgets/password_entry.h"
#include "clientui/widgets/status_line.h"
#include "ops_fixture.h"

namespace {

using opstest::OpsWindow;

// What Return in one field does.
struct ReturnCase {
  const char* name;
  int tab;
  std::function<QLineEdit*(OpsWindow&)> field;
  int presses;
  std::size_t connects;  // health requests the presses make
  std::size_t audits;    // reports they queue
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class ReturnKey : public OpsWindow, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnKey, PressesTheButtonOfItsField) {
  const ReturnCase& c = GetParam();
  const std::size_t healthBefore = audittest::targets(service, "GET").size();
  shell->tabs->setCurrentIndex(c.tab);
  find<QLineEdit>("auditDomain")->setText(QStringLiteral("example.com"));
  QLineEdit* field = c.field(*this);
  field->setFocus();
  for (int i = 0; i < c.presses; ++i) QTest::keyClick(field, Qt::Key_Return);

  // Connect and Run both change their status line at once.
  if (c.connects > 0) {
    EXPECT_EQ(shelltest::status(*shell), QStringLiteral("Connecting to API..."));
  }
  if (c.audits > 0) {
    EXPECT_FALSE(find<QPushButton>("auditRun")->isEnabled());
    EXPECT_TRUE(testsupport::waitUntil([&] { return summary() != nullptr; }));
  }
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return shelltest::status(*shell) != QStringLiteral("Connecting to API..."); }));
  std::size_t health = 0;
  const auto gets = audittest::targets(service, "GET");
  for (std::size_t i = healthBefore; i < gets.size(); ++i) {
    if (gets[i] == "/api/v1/health") ++health;
  }
  EXPECT_EQ(health, c.connects);
  EXPECT_EQ(audittest::targets(service, "POST").size(), c.audits);
  EXPECT_EQ(shell->window->findChild<clientui::ToolDialog*>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReturnKey,
    ::testing::Values(
        // The Domain field submits nothing: only the Run button starts an audit.
        ReturnCase{"DomainStartsNothing", 0,
                   [](OpsWindow& t) { return t.find<QLineEdit>("auditDomain"); }, 1, 0, 0},
        ReturnCase{"EndpointConnects", 2, [](OpsWindow& t) { return t.shell->endpointEntry; }, 1, 1,
                   0},
        ReturnCase{"TokenConnects", 2, [](OpsWindow& t) { return t.shell->tokenEntry->lineEdit(); },
                   1, 1, 0},
        ReturnCase{"ToolSearchOpensNothing", 1, [](OpsWindow& t) { return t.shell->toolSearch; }, 1,
                   0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the focus goes when the audit's two buttons swap under it: to the
// other button, not on down the tab.
struct SwapCase {
  const char* name;
  std::function<void(OpsWindow&)> act;  // starts with the focus on the Run button
  const char* focused;
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

class ButtonSwap : public OpsWindow, public ::testing::WithParamInterface<SwapCase> {};

void pressSpace(OpsWindow& t, const char* button) {
  QTest::keyClick(t.find<QPushButton>(button), Qt::Key_Space);
}

TEST_P(ButtonSwap, KeepsTheFocusOnTheButtons) {
  shell->tabs->setCurrentIndex(0);
  shell->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell->window));
  find<QLineEdit>("auditDomain")->setText(QStringLiteral("example.com"));
  find("auditRun")->setFocus(Qt::TabFocusReason);
  GetParam().act(*this);
  QWidget* focused = QApplication::focusWidget();
  EXPECT_EQ(focused, find(GetParam().focused))
      << (focused ? focused->metaObject()->className() : "nothing");
}

INSTANTIATE_TEST_SUITE_P(
    Audit, ButtonSwap,
    ::testing::Values(
        // Nothing runs between the press and the check: the audit is still on.
        SwapCase{"RunHandsItToCancel", [](OpsWindow& t) { pressSpace(t, "auditRun"); },
                 "auditCancel"},
        SwapCase{"CancelHandsItBackToRun",
                 [](OpsWindow& t) {
                   pressSpace(t, "auditRun");
                   pressSpace(t, "auditCancel");
                 },
                 "auditRun"},
        SwapCase{"TheEndOfTheAuditHandsItBackToRun",
                 [](OpsWindow& t) {
                   pressSpace(t, "auditRun");
                   ASSERT_TRUE(testsupport::waitUntil([&] { return t.summary() != nullptr; }));
                 },
                 "auditRun"}),
    [](const auto& info) { return std::string(info.param.name); });

// The widgets Tab visits in `root` starting from `first`, in order, once round.
std::vector<QWidget*> tabChain(QWidget* first) {
  std::vector<QWidget*> chain;
  first->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 200; ++i) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || (!chain.empty() && focused == chain.front())) break;
    chain.push_back(focused);
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  return chain;
}

// Widgets that draw their focus: the toolkit's controls, and the program's
// own labels and cards that draw a focus frame.
bool showsFocus(QWidget* w) {
  return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
         qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w) ||
         qobject_cast<clientui::FocusLabel*>(w) || qobject_cast<clientui::Card*>(w);
}

class TabStops : public OpsWindow {};

TEST_F(TabStops, EveryTabStopShowsItsFocusAndReachesEveryControl) {
  ASSERT_NO_FATAL_FAILURE(runAudit());
  shell->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell->window));

  struct Page {
    const char* name;
    int tab;
    std::vector<QWidget*> mustReach;
  };
  QWidget* firstCard = cards().front();
  const Page pages[] = {
      {"Kestravin",
       0,
       {find("auditDomain"), find("auditProfile"), find("auditRun"), find("auditStatus"), summary(),
        firstCard, firstCard->findChild<QAbstractButton*>()}},
      {"Tool Directory",
       1,
       {shell->toolSearch, find("toolListBox")->findChild<clientui::Card*>(),
        find("toolListBox")->findChild<QPushButton*>()}},
      {"Settings",
       2,
       {shell->endpointEntry, shell->tokenEntry->lineEdit(), shell->tokenEntry->revealButton(),
        shell->connectButton, shell->connectionStatus}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    shell->tabs->setCurrentIndex(page.tab);
    const std::vector<QWidget*> chain = tabChain(shell->tabs->tabBar());
    const std::set<QWidget*> visited(chain.begin(), chain.end());
    for (QWidget* w : chain) {
      EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(w)) << w->metaObject()->className();
      EXPECT_TRUE(showsFocus(w)) << w->metaObject()->className() << " "
                                 << w->objectName().toStdString();
    }
    for (QWidget* w : page.mustReach) {
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(visited.count(w))
          << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
  }
}

}  // namespace
