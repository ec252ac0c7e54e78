// A local utility run from its dialog, against the real service.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <string>

#include "clientui/text.h"
#include "clientui/tool_dialog.h"
#include "context/context.h"
#include "desktop_fixture.h"
#include "support/qt_wait.h"
#include "wire/display.h"

namespace e2e {
namespace {

using clientui::ToolDialog;
using clientui::toQ;
using testsupport::waitUntil;

using ToolDialogE2E = DesktopE2E;

TEST_F(ToolDialogE2E, CidrRunsInItsDialogAndShowsTheIndentedReply) {
  ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
  ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Tool Directory")));
  const QPointer<ToolDialog> dialog = launchTool("cidr");
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->tool().ID, "cidr");
  EXPECT_EQ(dialog->windowTitle(), toQ(dialog->tool().Name));
  EXPECT_EQ(dialog->resultLabel()->text(), QStringLiteral("Enter parameters and click Execute."));

  struct Case {
    const char* input;
    const char* line;  // a line the indented reply must hold; null when the run must fail
  };
  const Case cases[] = {
      {"192.168.10.0/24", "  \"network\": \"192.168.10.0\","},
      {"2001:db8:abcd::/48", "  \"network\": \"2001:db8:abcd::\","},
      {"not-a-network", nullptr},                    // the service refuses it: the failure is shown
      {"10.0.0.7/8", "  \"host_bits_set\": true,"},  // a new result replaces the failure
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    QLineEdit* input = dialog->inputEntry();
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, QString::fromUtf8(c.input));
    ASSERT_NO_FATAL_FAILURE(press(dialog->executeButton()));
    ASSERT_TRUE(waitUntil([&] {
      return dialog->executeButton()->isEnabled() &&
             dialog->resultLabel()->text() != QStringLiteral("Running tool...");
    }));

    // What the service answers the same request, read with a client of our own.
    const auto truth = reference_->RunTool(context::Context::Background(), "cidr",
                                           wire::TextMap{{"cidr", c.input}});
    const QString shown = dialog->resultLabel()->text();
    if (!c.line) {
      ASSERT_FALSE(truth.has_value()) << "the service accepted " << c.input;
      EXPECT_EQ(shown, QStringLiteral("Execution failed: ") + toQ(truth.error().message));
      continue;
    }
    ASSERT_TRUE(truth.has_value()) << truth.error().message;
    const auto display = wire::Display(*truth);
    ASSERT_TRUE(display.has_value());
    EXPECT_EQ(shown, toQ(*display));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("{\n  \""))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n}"))) << shown.toStdString();
    EXPECT_TRUE(shown.split(u'\n').contains(QString::fromUtf8(c.line))) << shown.toStdString();
    EXPECT_EQ(input->text(), QString::fromUtf8(c.input));
  }

  ASSERT_NO_FATAL_FAILURE(press(dialog->closeButton()));
  EXPECT_TRUE(waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
}

}  // namespace
}  // namespace e2e
