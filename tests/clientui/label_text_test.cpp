// How service texts are drawn beside plain text: raw JSON in the fixed-pitch
// font, and the whole text as a tooltip where a label is cut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>

#include "client/records.h"
#include "clientui/findings_view.h"
#include "clientui/tool_dialog.h"
#include "clientui/widgets/card.h"
#include "clientui/widgets/status_line.h"
#include "clientui/widgets/vertical_scroll_area.h"
#include "directory_qstring_print.h"
#include "support/qt_wait.h"

namespace {

using engine::types::Result;

Result check(std::string explanation) {
  Result r;
  r.ID = "mta-sts";
  r.Category = "mail";
  r.Status = "fail";
  r.Explanation = std::move(explanation);
  r.Evidence.bytes = R"({"port":443})";
  r.Vantage = "eu-west";
  return r;
}

// Markup in it must show as typed.
const std::string kLong =
    "<b>Fetching</b> &  https://mta-sts.example.com/.well-known/mta-sts.txt failed: Failed to "
    "connect to "
    "mta-sts.example.com port 443 after 0 ms: Couldn't connect to server";

// The findings of one report in a 360-unit wide window, as the audit tab
// holds them: a box in a scroll area that scrolls vertically only.
class NarrowFindings : public ::testing::Test {
 protected:
  NarrowFindings() : window_(std::make_unique<QWidget>()) {
    box_ = new QWidget;
    auto* layout = new QVBoxLayout(box_);
    layout->setAlignment(Qt::AlignTop);
    auto* page = new QVBoxLayout(window_.get());
    page->addWidget(longWord_);
    page->addWidget(shortWords_);
    page->addWidget(clientui::makeVerticalScrollArea(box_));
    report_.Domain = "example.com";
    report_.Checks = {check(kLong), check("short")};
    clientui::renderReportFindings(box_, &report_);
    window_->resize(360, 500);
    window_->show();
  }
  ~NarrowFindings() override { QToolTip::hideText(); }

  QLabel* explanation(int card) const {
    return box_->findChildren<clientui::Card*>().at(card)->findChild<QLabel*>(
        QStringLiteral("explanation"));
  }

  std::unique_ptr<QWidget> window_;
  // Status lines wrap at word boundaries: one word wider than the window is
  // cut, many short ones are not.
  clientui::StatusLine* longWord_ = new clientui::StatusLine(
      QStringLiteral("Connection status"),
      QStringLiteral("Failed to load catalog: health request: Get \"http://") + QString(120, u'x') +
          QStringLiteral(".example/api/v1/health\""));
  clientui::StatusLine* shortWords_ = new clientui::StatusLine(
      QStringLiteral("Audit status"), QString::fromStdString(kLong).replace(u'/', u' '));
  QWidget* box_ = nullptr;
  client::ReportDetail report_;
};

// Asks `label` for its tooltip, as the mouse resting on it does.
void hover(QLabel* label) {
  const QPoint at(5, label->height() / 2);
  QHelpEvent event(QEvent::ToolTip, at, label->mapToGlobal(at));
  QCoreApplication::sendEvent(label, &event);
}

// The text the tooltip shows, without the invisible marks where a long word
// may break.

QString tipText() {
  QTextDocument shown;
  shown.setHtml(QToolTip::text());
  return shown.toPlainText().remove(QChar(0x200B));
}

TEST_F(NarrowFindings, ACutLabelShowsItsWholeTextAsATooltipAndAWholeOneNone) {
  clientui::ToolDialog dialog(nullptr, catalog::Tool{}, window_.get());
  QLabel* result = dialog.resultLabel();
  result->setText(QStringLiteral("{\n  \"url\": \"https://example.com/") + QString(150, u'a') +
                  QStringLiteral("\"\n}"));
  dialog.show();
  struct Row {
    const char* name;
    QLabel* label;
    bool cut;
  };
  const Row rows[] = {
      {"long explanation", explanation(0), true},
      {"short explanation", explanation(1), false},
      {"card title", box_->findChildren<clientui::Card*>().at(0)->titleLabel(), false},
      {"status line with a long word", longWord_, true},
      {"status line that wraps", shortWords_, false},
      {"tool result with a long word", result, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QToolTip::hideText();
    ASSERT_TRUE(testsupport::waitUntil([] { return !QToolTip::isVisible(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return row.label->isVisible(); }));
    hover(row.label);
    if (row.cut) {
      EXPECT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible(); }));
      EXPECT_EQ(tipText(), row.label->text());
    } else {
      EXPECT_FALSE(QToolTip::isVisible()) << QToolTip::text().toStdString();
    }
  }
}

// A word wider than the screen (a long token in a tool's reply) wraps inside
// the tooltip instead of running off the screen's edge.
TEST_F(NarrowFindings, AWordWiderThanTheScreenWrapsInsideTheTooltip) {
  clientui::ToolDialog dialog(nullptr, catalog::Tool{}, window_.get());
  QLabel* result = dialog.resultLabel();
  result->setText(QStringLiteral("{\n  \"token\": \"") + QString(600, u'a') +
                  QStringLiteral("\",\n  \"\u00e9t\u00e9\": \"caf\u00e9\"\n}"));
  dialog.show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return result->isVisible(); }));
  hover(result);
  ASSERT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(tipText(), result->text());
  QLabel* tip = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) tip = qobject_cast<QLabel*>(w);
  ASSERT_NE(tip, nullptr);
  const int screen = tip->screen()->availableGeometry().width();
  EXPECT_LE(tip->width(), screen);
  // The widest piece that cannot be broken fits in the tip.
  EXPECT_LE(tip->minimumSizeHint().width(), tip->width());
}

TEST_F(NarrowFindings, RawJsonIsDrawnInTheFixedPitchFont) {
  clientui::ToolDialog dialog(nullptr, catalog::Tool{}, window_.get());
  struct Row {
    const char* name;
    QLabel* label;
    bool fixed;
  };
  const Row rows[] = {
      {"evidence",
       box_->findChildren<clientui::Card*>().at(0)->findChild<QLabel*>(QStringLiteral("evidence")),
       true},
      {"tool result", dialog.resultLabel(), true},
      {"explanation", explanation(0), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.label, nullptr);
    EXPECT_EQ(QFontInfo(row.label->font()).fixedPitch(), row.fixed);
  }
}

}  // namespace
