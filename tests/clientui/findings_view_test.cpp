#include "clientui/findings_view.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"

namespace {

using client::ReportDetail;
using engine::types::ReportSummary;
using engine::types::Result;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The largest spread between the colour channels of any opaque pixel: near 0
// for black, grey or white glyphs, large for a colour emoji.
int colourfulness(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  int best = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 128) continue;
      best = std::max(best, std::max({c.red(), c.green(), c.blue()}) -
                                std::min({c.red(), c.green(), c.blue()}));
    }
  return best;
}

Result check(std::string id, std::string status, std::string evidence = "{}") {
  Result r;
  r.ID = std::move(id);
  r.Category = "dns";
  r.Status = std::move(status);
  r.Explanation = "explained";
  r.Evidence.bytes = std::move(evidence);
  r.Vantage = "eu-west";
  r.DurationMs = 12;
  return r;
}

class FindingsViewTest : public ::testing::Test {
 protected:
  FindingsViewTest() : box_(std::make_unique<QWidget>()) { new QVBoxLayout(box_.get()); }

  // The box's children in layout order.
  std::vector<QWidget*> children() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < box_->layout()->count(); ++i)
      out.push_back(box_->layout()->itemAt(i)->widget());
    return out;
  }
  std::vector<clientui::Card*> cards() const {
    std::vector<clientui::Card*> out;
    for (QWidget* w : children())
      if (auto* c = qobject_cast<clientui::Card*>(w)) out.push_back(c);
    return out;
  }
  clientui::Card* onlyCard(const ReportDetail& report) {
    clientui::renderReportFindings(box_.get(), &report);
    auto all = cards();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all.front();
  }

  std::unique_ptr<QWidget> box_;
};

TEST_F(FindingsViewTest, NoReportLeavesOnlyTheNoticeAndDropsEarlierContent) {
  ReportDetail report;
  report.Checks = {check("a", "pass")};
  clientui::renderReportFindings(box_.get(), &report);
  QPointer<clientui::Card> old = cards().at(0);

  clientui::renderReportFindings(box_.get(), nullptr);

  auto all = children();
  ASSERT_EQ(all.size(), 1u);
  auto* label = qobject_cast<QLabel*>(all[0]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), q("No report findings available."));
  EXPECT_TRUE(old.isNull());
}

struct SummaryCase {
  const char* name;
  bool withSummary;
  const char* status;
  const char* expected;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryLineTest : public FindingsViewTest,
                        public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryLineTest, ShowsTheSummaryLineThenASeparator) {
  const SummaryCase& c = GetParam();
  ReportDetail report;
  report.ID = "rep-1";
  report.Domain = "example.com";
  report.Profile = "full";
  report.Status = c.status;
  if (c.withSummary) {
    ReportSummary s;
    s.Domain = "summary-domain.test";  // never shown: the report's own domain is
    s.Passed = 7;
    s.Warnings = 2;
    s.Failures = -1;
    s.TotalChecks = 12;
    s.Info = 99;
    s.Skipped = 98;
    s.TotalDuration = 3456;
    report.Summary = s;
  }
  clientui::renderReportFindings(box_.get(), &report);

  auto all = children();
  ASSERT_EQ(all.size(), 2u) << "summary and separator, no cards for an empty list";
  auto* summary = qobject_cast<QLabel*>(all[0]);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text(), q(c.expected));
  EXPECT_TRUE(summary->font().bold());
  EXPECT_FALSE(summary->wordWrap());
  EXPECT_EQ(summary->textFormat(), Qt::PlainText);
  auto* rule = qobject_cast<QFrame*>(all[1]);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->frameShape(), QFrame::HLine);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SummaryLineTest,
    ::testing::Values(
        SummaryCase{"Summary", true, "completed",
                    "Domain: example.com  |  Passed: 7  |  Warnings: 2  |  Failures: -1  |  "
                    "Total Checks: 12 (3456ms)"},
        SummaryCase{"NoSummaryLower", false, "running",
                    "Report: example.com | Profile: full | Status: RUNNING"},
        SummaryCase{"NoSummaryMixedCase", false, "CanCelled",
                    "Report: example.com | Profile: full | Status: CANCELLED"},
        SummaryCase{"NoSummaryEmptyStatus", false, "",
                    "Report: example.com | Profile: full | Status: "},
        // Upper-cased character by character: no character turns into two.
        SummaryCase{"NoSummaryNonAscii", false, "gro\xc3\x9f-\xc3\xa9t\xc3\xa9",
                    "Report: example.com | Profile: full | Status: GRO\xc3\x9f-\xc3\x89T\xc3\x89"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadgeCase {
  const char* name;
  const char* status;
  const char* emoji;  // UTF-8
  const char* badge;  // UTF-8, the whole badge
  std::size_t bytes;
};

void PrintTo(const BadgeCase& c, std::ostream* os) { *os << c.name; }

class BadgeTest : public FindingsViewTest, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(BadgeTest, TitleStartsWithTheExactBadgeDrawnInTheEmojiFont) {
  const BadgeCase& c = GetParam();
  ReportDetail report;
  report.Checks = {check("spf-record", c.status)};
  clientui::Card* card = onlyCard(report);
  ASSERT_NE(card, nullptr);

  ASSERT_EQ(std::string(c.badge).size(), c.bytes);
  const QString title = q(c.badge) + q(" [dns] spf-record (12ms)");
  EXPECT_EQ(card->title(), title);
  EXPECT_EQ(card->title().toUtf8().left(static_cast<qsizetype>(c.bytes)), QByteArray(c.badge));
  EXPECT_EQ(card->titleLabel()->accessibleName(), title);
  // The emoji alone is drawn, in colour, from the colour-emoji font; the
  // rest stays in the bold title font.
  EXPECT_EQ(card->titleEmoji(), q(c.emoji));
  EXPECT_GT(colourfulness(card->titleLabel()->grab()), 40) << "emoji drawn in monochrome";
  EXPECT_EQ(card->titleLabel()->text(), title.mid(q(c.emoji).size()));
  EXPECT_TRUE(card->titleLabel()->font().bold());
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, BadgeTest,
    ::testing::Values(BadgeCase{"PassWord", "pass", "\u2705", "\u2705 PASS", 8},
                      BadgeCase{"FailWord", "fail", "\u274c", "\u274c FAIL", 8},
                      BadgeCase{"WarnWord", "warn", "\u26a0\ufe0f", "\u26a0\ufe0f WARN", 11},
                      BadgeCase{"InfoWord", "info", "\u2139\ufe0f", "\u2139\ufe0f INFO", 11},
                      BadgeCase{"SkipWord", "skip", "\u23ed\ufe0f", "\u23ed\ufe0f SKIP", 11},
                      BadgeCase{"PassUpper", "PASS", "\u23ed\ufe0f", "\u23ed\ufe0f SKIP", 11},
                      BadgeCase{"WarnCapital", "Warn", "\u23ed\ufe0f", "\u23ed\ufe0f SKIP", 11},
                      BadgeCase{"Error", "error", "\u23ed\ufe0f", "\u23ed\ufe0f SKIP", 11},
                      BadgeCase{"PassSpace", "pass ", "\u23ed\ufe0f", "\u23ed\ufe0f SKIP", 11},
                      BadgeCase{"Empty", "", "\u23ed\ufe0f", "\u23ed\ufe0f SKIP", 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindingsViewTest, CardShowsServiceTextAsPlainTextWithAClosedEvidenceItem) {
  ReportDetail report;
  Result r = check("<b>id</b>", "pass");
  r.Category = "a&b";
  r.DurationMs = 0;
  r.Vantage = "<i>vantage</i>";
  r.Explanation = "x < y & <a href='z'>link</a>";
  report.Checks = {r};
  clientui::Card* card = onlyCard(report);
  ASSERT_NE(card, nullptr);

  EXPECT_EQ(card->title(), q("\u2705 PASS [a&b] <b>id</b> (0ms)"));
  EXPECT_EQ(card->subtitle(), q("<i>vantage</i>"));
  for (QLabel* label : card->findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

  auto* explanation = card->findChild<QLabel*>(q("explanation"));
  ASSERT_NE(explanation, nullptr);
  EXPECT_EQ(explanation->text(), q("x < y & <a href='z'>link</a>"));
  EXPECT_FALSE(explanation->wordWrap());

  auto accordions = card->findChildren<clientui::Accordion*>();
  ASSERT_EQ(accordions.size(), 1);
  clientui::Accordion* accordion = accordions[0];
  ASSERT_EQ(accordion->count(), 1);
  EXPECT_EQ(accordion->itemTitle(0), q("Raw Evidence & Metadata"));
  EXPECT_FALSE(accordion->isOpen(0));
  EXPECT_TRUE(accordion->detail(0)->isHidden());
  EXPECT_EQ(accordion->detail(0), card->findChild<QLabel*>(q("evidence")));
}

TEST_F(FindingsViewTest, NegativeDurationKeepsItsSign) {
  ReportDetail report;
  Result r = check("x", "fail");
  r.DurationMs = -40;
  report.Checks = {r};
  clientui::Card* card = onlyCard(report);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->title(), q("\u274c FAIL [dns] x (-40ms)"));
}

struct EvidenceCase {
  const char* name;
  const char* raw;
  const char* shown;
};

void PrintTo(const EvidenceCase& c, std::ostream* os) { *os << c.name; }

class EvidenceTest : public FindingsViewTest, public ::testing::WithParamInterface<EvidenceCase> {};

TEST_P(EvidenceTest, EvidenceLabelHoldsTheDisplayForm) {
  const EvidenceCase& c = GetParam();
  ReportDetail report;
  report.Checks = {check("x", "info", c.raw)};
  clientui::Card* card = onlyCard(report);
  ASSERT_NE(card, nullptr);
  auto* evidence = card->findChild<QLabel*>(q("evidence"));
  ASSERT_NE(evidence, nullptr);
  EXPECT_EQ(evidence->text(), q(c.shown));
  EXPECT_EQ(evidence->textFormat(), Qt::PlainText);
}

INSTANTIATE_TEST_SUITE_P(
    Values, EvidenceTest,
    ::testing::Values(
        EvidenceCase{"Missing", "", "null"}, EvidenceCase{"Null", "null", "null"},
        EvidenceCase{
            "Nested", R"({"b":[1,2.50],"a":"x<y","c":{}})",
            "{\n  \"b\": [\n    1,\n    2.50\n  ],\n  \"a\": \"x\\u003cy\",\n  \"c\": {}\n}"},
        EvidenceCase{"BareString", R"("v=spf1 -all")", R"("v=spf1 -all")"},
        EvidenceCase{"Number", "1.50", "1.50"}, EvidenceCase{"EmptyArray", "[ ]", "[]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FindingsViewTest, EvidenceThatCannotBeDisplayedLeavesOnlyItsLabelEmpty) {
  ReportDetail report;
  report.Checks = {check("before", "pass", "[1]"), check("broken", "fail", R"({"a":[1)"),
                   check("after", "warn", "true")};
  clientui::renderReportFindings(box_.get(), &report);
  auto all = cards();
  ASSERT_EQ(all.size(), 3u);
  std::vector<QString> shown;
  for (auto* card : all) shown.push_back(card->findChild<QLabel*>(q("evidence"))->text());
  EXPECT_EQ(shown[0], q("[\n  1\n]"));
  EXPECT_EQ(shown[1], QString());
  EXPECT_EQ(shown[2], q("true"));
  EXPECT_EQ(all[1]->title(), q("\u274c FAIL [dns] broken (12ms)"));
}

TEST_F(FindingsViewTest, CardsFollowTheListOrderAndASecondCallReplacesTheFirst) {
  ReportDetail first;
  first.Checks = {check("zeta", "pass"), check("alpha", "fail"), check("mid", "warn"),
                  check("beta", "pass")};
  clientui::renderReportFindings(box_.get(), &first);
  std::vector<QString> titles;
  for (auto* card : cards()) titles.push_back(card->title());
  ASSERT_EQ(titles.size(), 4u);
  EXPECT_TRUE(titles[0].contains(q("zeta")));
  EXPECT_TRUE(titles[1].contains(q("alpha")));
  EXPECT_TRUE(titles[2].contains(q("mid")));
  EXPECT_TRUE(titles[3].contains(q("beta")));
  std::vector<QPointer<QWidget>> old;
  for (QWidget* w : children()) old.emplace_back(w);

  ReportDetail second;
  second.Checks = {check("only", "info")};
  clientui::renderReportFindings(box_.get(), &second);

  EXPECT_EQ(children().size(), 3u);
  ASSERT_EQ(cards().size(), 1u);
  EXPECT_TRUE(cards()[0]->title().contains(q("only")));
  for (const auto& w : old) EXPECT_TRUE(w.isNull()) << "a widget of the first call survived";
}

}  // namespace
