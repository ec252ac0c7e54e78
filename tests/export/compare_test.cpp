// The comparison of two reports: each kind of change, in its order, and the
// volatile parts that never count as one.
#include "export/compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using report_export::ChangeKind;
using report_export::Compare;
using report_export::MaskVolatile;

engine::types::Result check(std::string id, std::string status, std::string why,
                            std::string evidence = "null", std::int32_t ms = 5) {
  engine::types::Result r;
  r.ID = std::move(id);
  r.Category = "mail";
  r.Status = std::move(status);
  r.Explanation = std::move(why);
  r.Evidence.bytes = std::move(evidence);
  r.DurationMs = ms;
  return r;
}

client::ReportDetail report(std::string id, std::vector<engine::types::Result> checks) {
  client::ReportDetail r;
  r.ID = std::move(id);
  r.Domain = "b.test";
  r.Status = "completed";
  r.Checks = std::move(checks);
  return r;
}

TEST(Compare, NamesEachKindInItsOrder) {
  const auto older = report("rpt_1", {check("a", "fail", "broken"), check("c", "pass", "fine"),
                                      check("d", "warn", "then"), check("e", "info", "gone soon"),
                                      check("g", "skip", "not asked"), check("h", "pass", "same")});
  const auto newer = report("rpt_2", {check("a", "pass", "fine"), check("b", "pass", "first"),
                                      check("c", "fail", "broke"), check("d", "warn", "now"),
                                      check("g", "info", "asked"), check("h", "pass", "same")});
  const auto c = Compare(older, newer);
  std::vector<std::string> got;
  for (const auto& change : c.changes) {
    got.push_back(std::string(report_export::ChangeWord(change.kind)) + " " + change.id + " " +
                  change.before + ">" + change.after);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"worse c pass>fail", "better a fail>pass", "new b >pass",
                                           "gone e info>", "changed d warn>warn",
                                           "changed g skip>info"}));
  EXPECT_TRUE(c.anyWorse());
  EXPECT_TRUE(c.changes[4].explanationChanged);
  EXPECT_FALSE(c.changes[4].evidenceChanged);
}

struct VolatileCase {
  const char* name;
  engine::types::Result before, after;
  bool changed;
};

void PrintTo(const VolatileCase& c, std::ostream* os) { *os << c.name; }

class Volatile : public ::testing::TestWithParam<VolatileCase> {};

TEST_P(Volatile, CountsOnlyWhatIsNotVolatile) {
  const auto c =
      Compare(report("rpt_aa11", {GetParam().before}), report("rpt_bb22", {GetParam().after}));
  EXPECT_EQ(!c.changes.empty(), GetParam().changed);
  EXPECT_FALSE(c.anyWorse());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Volatile,
    ::testing::Values(
        VolatileCase{"Durations", check("f", "pass", "answered in 12ms", "null", 3),
                     check("f", "pass", "answered in 30 ms", "null", 90), false},
        VolatileCase{"Times", check("f", "pass", "seen 2026-12-21T10:23:01Z"),
                     check("f", "pass", "seen 2027-01-04T08:00:00.5+01:00"), false},
        VolatileCase{"ReportIDs", check("f", "pass", "see rpt_aa11"),
                     check("f", "pass", "see rpt_bb22"), false},
        VolatileCase{"EvidenceTimes",
                     check("f", "pass", "x", R"({"elapsed_ms":3,"checked_at":"a"})"),
                     check("f", "pass", "x", R"({"elapsed_ms":9,"checked_at":"b"})"), false},
        VolatileCase{"EvidenceWhitespace", check("f", "pass", "x", R"({"a": [1, 2]})"),
                     check("f", "pass", "x", R"({"a":[1,2]})"), false},
        VolatileCase{"EvidenceValue", check("f", "pass", "x", R"({"host":"mx1"})"),
                     check("f", "pass", "x", R"({"host":"mx2"})"), true},
        VolatileCase{"Counts", check("f", "pass", "3 hosts"), check("f", "pass", "4 hosts"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Compare, MasksInText) {
  EXPECT_EQ(MaskVolatile("rpt_1 took 1.5 s at 2026-12-21 10:23", {"rpt_1"}),
            "<id> took <duration> at <time>");
}

TEST(Compare, JsonAndMarkdownCarryBothStatuses) {
  const auto c = Compare(report("r1", {check("c", "pass", "fine")}),
                         report("r2", {check("c", "fail", "a|b")}));
  EXPECT_EQ(report_export::ComparisonJson(c),
            R"({"domain":"b.test","older":"r1","newer":"r2","worse":true,"changes":[)"
            R"({"change":"worse","check":"c","category":"mail","before":"pass","after":"fail",)"
            R"("before_explanation":"fine","after_explanation":"a|b","explanation_changed":true,)"
            R"("evidence_changed":false}]})"
            "\n");
  const std::string md = report_export::ComparisonMarkdown(c);
  EXPECT_NE(md.find("| worse | c | mail | \u2705 PASS | \u274c FAIL | was: fine<br>now: a\\|b |"),
            std::string::npos)
      << md;
}

}  // namespace
