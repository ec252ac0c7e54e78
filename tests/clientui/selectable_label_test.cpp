// A selectable label of a card measures and draws as a plain label until
// something in it is selected, and selects and copies as a selectable QLabel.
#include "clientui/widgets/selectable_label.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "client/records.h"
#include "clientui/findings_view.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"
#include "clientui/widgets/label_text.h"
#include "directory_qstring_print.h"
#include "support/qt_wait.h"

namespace {

using clientui::SelectableLabel;

struct TextRow {
  const char* name;
  const char16_t* text;
  bool fixedPitch;
  int indent;
};

const TextRow kRows[] = {
    {"one line", u"The record was found and parsed", false, -1},
    {"indented JSON", u"{\n  \"hosts\": [\n    \"mx1\"\n  ]\n}", true, -1},
    {"leading picture", u" PASS [dns] mx (12ms)", false, 18},
    {"right to left", u"\u05E9\u05DC\u05D5\u05DD world", false, -1},
    {"markup shown as typed", u"<b>a</b> & c", false, -1},
};

// The plain label `row` describes, as the cards had before their texts could
// be selected.
void configure(QLabel* label, const TextRow& row) {
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  label->setText(QString::fromUtf16(row.text));
  if (row.fixedPitch) clientui::useFixedPitch(label);
  label->setIndent(row.indent);
}

class SelectableLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(window_.get());
    layout->addWidget(plain_);
    layout->addWidget(selectable_);
    window_->show();
  }

  std::unique_ptr<QWidget> window_ = std::make_unique<QWidget>();
  QLabel* plain_ = new QLabel;
  SelectableLabel* selectable_ = new SelectableLabel;
};

TEST_F(SelectableLabelTest, MeasuresAndDrawsAsAPlainLabel) {
  for (const TextRow& row : kRows) {
    SCOPED_TRACE(row.name);
    configure(plain_, row);
    configure(selectable_, row);
    EXPECT_TRUE(selectable_->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                              Qt::TextSelectableByKeyboard));
    EXPECT_EQ(selectable_->sizeHint(), plain_->sizeHint());
    EXPECT_EQ(selectable_->minimumSizeHint(), plain_->minimumSizeHint());
    const QSize size = plain_->sizeHint();
    plain_->resize(size);
    selectable_->resize(size);
    EXPECT_EQ(selectable_->grab().toImage(), plain_->grab().toImage());
  }
}

TEST_F(SelectableLabelTest, ANewTextOrFontIsMeasuredAgain) {
  configure(plain_, kRows[0]);
  configure(selectable_, kRows[0]);
  (void)selectable_->sizeHint();
  plain_->setText(QStringLiteral("A much longer text than the one before it"));
  selectable_->setText(QStringLiteral("A much longer text than the one before it"));
  EXPECT_EQ(selectable_->sizeHint(), plain_->sizeHint());
  QFont bold = plain_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.5);
  plain_->setFont(bold);
  selectable_->setFont(bold);
  EXPECT_EQ(selectable_->sizeHint(), plain_->sizeHint());
}

// The whole line is selected by a drag across it and drawn selected.
TEST_F(SelectableLabelTest, ADragSelectsAndTheSelectionIsDrawn) {
  configure(selectable_, kRows[0]);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return selectable_->isVisible() && selectable_->width() >= selectable_->sizeHint().width();
  }));
  const QImage before = selectable_->grab().toImage();
  const int y = selectable_->height() / 2;
  const QPoint from(1, y);
  const QPoint to(selectable_->width() - 1, y);
  QTest::mousePress(selectable_, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, to, selectable_->mapToGlobal(to), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(selectable_, &move);
  QTest::mouseRelease(selectable_, Qt::LeftButton, {}, to);
  EXPECT_EQ(clientui::selectedPlainText(selectable_), QString::fromUtf16(kRows[0].text));
  EXPECT_NE(selectable_->grab().toImage(), before);
  selectable_->setSelection(0, 0);
  EXPECT_FALSE(selectable_->hasSelectedText());
}

// The labels of a findings card cost what plain ones do to lay out: each
// measures as a plain label with its text, font and indent.
TEST(FindingsCardLabels, MeasureAsPlainLabels) {
  engine::types::Result check;
  check.ID = "mx";
  check.Category = "dns";
  check.Status = "pass";
  check.Explanation = "2 MX hosts answer";
  check.Evidence.bytes = R"({"hosts":["mx1","mx2"]})";
  check.Vantage = "eu-west";
  client::ReportDetail report;
  report.Domain = "example.com";
  report.Checks = {check};
  QWidget box;
  new QVBoxLayout(&box);
  clientui::renderReportFindings(&box, &report);
  auto* card = box.findChild<clientui::Card*>();
  ASSERT_NE(card, nullptr);
  const QList<QLabel*> labels = card->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 4);
  for (QLabel* label : labels) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(label->font());
    plain.setIndent(label->indent());
    plain.setText(label->text());
    EXPECT_EQ(label->sizeHint(), plain.sizeHint());
  }
}

// Laying out and drawing a findings card puts none of its texts into a text
// document: that is left to the label the operator selects in.
TEST(FindingsCardLabels, LayOutAndDrawWithoutATextDocument) {
  engine::types::Result check;
  check.ID = "spf";
  check.Status = "warn";
  check.Explanation = "SPF ends in ~all";
  check.Evidence.bytes = R"({"record":"v=spf1 ~all"})";
  check.Vantage = "eu-west";
  client::ReportDetail report;
  report.Checks = {check, check};
  QWidget box;
  new QVBoxLayout(&box);
  clientui::renderReportFindings(&box, &report);
  box.show();
  auto cards = box.findChildren<clientui::Card*>();
  ASSERT_EQ(cards.size(), 2);
  cards.at(0)->findChild<clientui::Accordion*>()->setOpen(0, true);
  box.layout()->activate();
  (void)box.grab();
  for (QLabel* label :
       cards.at(0)->findChildren<QLabel*>() + cards.at(1)->findChildren<QLabel*>()) {
    ASSERT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    SCOPED_TRACE(label->text().toStdString());
    const auto* document = label->findChild<QTextDocument*>();
    EXPECT_TRUE(!document || document->isEmpty());
  }
  // Selected, a label lays its text out to draw the selection.
  QLabel* explanation = cards.at(1)->findChild<QLabel*>(QStringLiteral("explanation"));
  explanation->setSelection(0, 3);
  (void)explanation->grab();
  EXPECT_EQ(explanation->selectedText(), QStringLiteral("SPF"));
}

}  // namespace
