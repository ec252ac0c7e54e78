// The velmora program against the real local service, whose checks ask a DNS
// responder on 127.0.0.1 that serves the fixture zones: reports that read
// back, exit statuses of a passing and a failing domain, Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "client/client.h"
#include "client/records.h"
#include "context/context.h"
#include "local_service_fixture.h"
#include "wire/display.h"
#include "wire/reader.h"

namespace clitest {
namespace {

constexpr const char* kToken = kLocalServiceToken;

// The local service, and a client of the test's own to read what the
// program left there.
class CliLocal : public LocalServiceTest {
 protected:
  void SetUp() override {
    LocalServiceTest::SetUp();
    if (HasFatalFailure()) return;
    auto made = client::New(service_->url(), kToken);
    ASSERT_TRUE(made.has_value());
    reference_ = *made;
  }

  void TearDown() override {
    reference_.reset();
    if (service_) {
      EXPECT_EQ(service_->Stop(), 0) << service_->output();
    }
  }

  client::ClientHandle reference_;
};

struct AuditCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::size_t checks;
};

void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.name; }

class CliLocalAudit : public CliLocal, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(CliLocalAudit, JsonReadsBackIntoTheServicesReport) {
  const AuditCase& c = GetParam();
  const CliResult r = RunCli(options(c.args));
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  ASSERT_TRUE(r.out.ends_with("\n")) << r.out;
  ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
  client::ReportDetail printed;
  ASSERT_TRUE(wire::ReadPayload(r.out, printed).has_value()) << r.out;
  EXPECT_EQ(printed.Domain, c.args[1]);
  EXPECT_EQ(printed.Status, "completed");
  EXPECT_EQ(printed.Checks.size(), c.checks);
  const auto stored = reference_->GetReport(context::Context::Background(), printed.ID);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  EXPECT_TRUE(printed == *stored) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CliLocalAudit,
    ::testing::Values(
        // The default profile, full: the MTA-STS policy fetch of good.test goes to
        // 127.0.0.1, where no web server answers, so that check fails.
        AuditCase{"GoodFull", {"audit", "good.test", "--json"}, 1, 20},
        AuditCase{"GoodHistoric", {"audit", "good.test", "--json", "--profile", "historic"}, 0, 9},
        // Only the "modern" checks for broken.test: its second name server sits at
        // 10.0.0.53, which the historic "ns" check would ask.
        AuditCase{
            "BrokenModern", {"audit", "broken.test", "--json", "--profile", "modern"}, 1, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLocal, CommandsShowWhatTheServiceHolds) {
  const auto catalog = reference_->LoadCatalog(context::Context::Background());
  ASSERT_TRUE(catalog.has_value());

  const CliResult health = RunCli(options({"health"}));
  EXPECT_EQ(health.status, 0) << health.err;
  EXPECT_NE(health.out.find(catalog->health.Service), std::string::npos) << health.out;

  const CliResult tools = RunCli(options({"tools"}));
  EXPECT_EQ(tools.status, 0) << tools.err;
  EXPECT_EQ(std::count(tools.out.begin(), tools.out.end(), '\n'),
            static_cast<long>(catalog->tools.size() + 1))
      << tools.out;

  const auto reply =
      reference_->RunTool(context::Context::Background(), "cidr", {{"cidr", "192.0.2.0/24"}});
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  const CliResult run = RunCli(options({"run", "cidr", "192.0.2.0/24"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, *wire::Display(*reply) + "\n");
}

// The service's history, newest first, a page at a time.
TEST_F(CliLocal, ReportsListsTheServicesReportsNewestFirst) {
  std::vector<std::string> ids;  // oldest first
  for (const char* domain : {"good.test", "broken.test", "missing.test"}) {
    const CliResult audit = RunCli(options({"audit", domain, "--profile", "historic", "--json"}));
    client::ReportDetail printed;
    ASSERT_TRUE(wire::ReadPayload(audit.out, printed).has_value()) << audit.out << audit.err;
    ids.push_back(printed.ID);
  }
  const auto listed = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"reports", "--json"});
    const CliResult r = RunCli(options(args));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      client::ReportDetail d;
      EXPECT_TRUE(wire::ReadPayload(r.out.substr(at, end - at), d).has_value()) << r.out;
      EXPECT_EQ(d.Status, "completed");
      out.push_back(d.ID);
    }
    return out;
  };
  EXPECT_EQ(listed({"--limit", "2"}), (std::vector<std::string>{ids[2], ids[1]}));
  EXPECT_EQ(listed({"--before", ids[1]}), (std::vector<std::string>{ids[0]}));
  EXPECT_EQ(listed({}), (std::vector<std::string>{ids[2], ids[1], ids[0]}));

  // As a table: a heading, then one line per report with its counts.
  const CliResult table = RunCli(options({"reports", "--limit", "1"}));
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(table.out.starts_with("ID ")) << table.out;
  EXPECT_NE(table.out.find("\n" + ids[2] + "  "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("missing.test"), std::string::npos) << table.out;

  const CliResult unknown = RunCli(options({"reports", "--before", "rpt_ffffffffffffffff"}));
  EXPECT_EQ(unknown.status, 3) << unknown.err;
  EXPECT_NE(unknown.err.find("400"), std::string::npos) << unknown.err;
}

class CliLocalSlow : public CliLocal {
 protected:
  int checkDelayMs() const override { return 300; }
};

TEST_F(CliLocalSlow, CtrlCCancelsTheReportOnTheService) {
  CliProcess cli(options({"audit", "good.test"}));
  const std::string queued = "Report queued (ID: ";
  ASSERT_TRUE(cli.WaitForErr("). Streaming results...")) << cli.Wait().err;
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.status, 130) << r.out << r.err;

  const std::size_t at = r.err.find(queued) + queued.size();
  const std::string id = r.err.substr(at, r.err.find(')', at) - at);
  EXPECT_TRUE(service_->logged("POST /api/v1/reports/" + id + "/cancel 200")) << service_->output();
  const auto stored = reference_->GetReport(context::Context::Background(), id);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  EXPECT_EQ(stored->Status, "cancelled");
  EXPECT_NE(r.out.find("Report " + id + " (profile full, "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace clitest
