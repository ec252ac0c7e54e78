// velmora diff against a fake service that holds several reports: by two
// IDs and by domain, as a table, JSON and Markdown, and its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "support/fake_reports.h"
#include "support/fake_service.h"

namespace clitest {
namespace {

using testsupport::HeldReport;

std::string check(const std::string& id, const std::string& status, const std::string& why) {
  return R"({"id":")" + id + R"(","category":"mail","status":")" + status + R"(","explanation":")" +
         why + R"(","duration_ms":4})";
}

class CliDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ServeReports(
        fake_,
        {{"r-3",
          "b.test",
          "completed",
          "2026-12-21T10:30:00Z",
          {check("mx", "pass", "fine"), check("spf", "fail", "two records")}},
         {"r-2", "other.test", "completed", "2026-12-21T10:20:00Z", {check("mx", "pass", "x")}},
         {"r-1",
          "b.test",
          "completed",
          "2026-12-21T10:00:00Z",
          {check("mx", "fail", "no address"), check("spf", "pass", "one record")}}},
        {100});
  }

  CliResult run(std::vector<std::string> args) const {
    CliOptions o;
    o.args = std::move(args);
    o.env = {{"VELMORA_API_URL", fake_.url()}};
    return RunCli(o);
  }

  testsupport::FakeService fake_;
};

TEST_F(CliDiff, ByDomainComparesTheLastTwoAndExitsOneWhenWorse) {
  const CliResult r = run({"diff", "B.test"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out,
            "Changes for b.test\n"
            "From report r-1 to report r-3\n\n"
            "CHANGE  CHECK  CATEGORY  BEFORE  AFTER  EXPLANATION\n"
            "worse   spf    mail      PASS    FAIL   was: one record; now: two records\n"
            "better  mx     mail      FAIL    PASS   was: no address; now: fine\n");
}

TEST_F(CliDiff, ByIDsInEitherOrderAsJsonAndMarkdown) {
  const CliResult better = run({"diff", "r-3", "r-1", "--json"});
  EXPECT_EQ(better.status, 1) << better.err;  // mx got worse from r-3 to r-1
  EXPECT_TRUE(
      better.out.starts_with(R"({"domain":"b.test","older":"r-3","newer":"r-1","worse":true,)"))
      << better.out;
  const CliResult md = run({"diff", "r-1", "r-3", "--markdown"});
  EXPECT_NE(md.out.find("| worse | spf | mail | \u2705 PASS | \u274c FAIL |"), std::string::npos)
      << md.out;
  const CliResult same = run({"diff", "r-2", "r-2"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("Nothing changed.\n"), std::string::npos) << same.out;
}

TEST_F(CliDiff, ADomainWithOneReportIsAnError) {
  const CliResult r = run({"diff", "other.test"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "velmora: the service holds 1 report of other.test, not two\n");
}

}  // namespace
}  // namespace clitest
