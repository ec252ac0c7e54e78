// Reports: queueing, checks, the event stream (replay, live follow,
// keep-alive), cancel and the bounded store.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "service/reports/profiles.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

using context::Context;

std::size_t checksOf(const char* profile) { return ChecksOf(profile); }

TEST_F(ServiceTest, ReportRunsEveryCheckAndPublishesEachStep) {
  Start();
  const RawReply queued =
      Raw("POST", "/api/v1/reports", R"({"domain":"Bücher.example.","profile":"full"})");
  EXPECT_EQ(queued.status, 202);
  client::ReportDetail detail;
  ASSERT_TRUE(wire::ReadPayload(queued.body, detail));
  EXPECT_EQ(detail.Status, "queued");
  EXPECT_EQ(detail.Domain, "Bücher.example.");
  EXPECT_EQ(detail.Profile, "full");
  EXPECT_FALSE(detail.ID.empty());
  EXPECT_FALSE(detail.CreatedAt.IsZero());

  const auto events = Follow(detail.ID);
  const std::size_t n = checksOf("full");
  // queued, started, a start and a finish per check, completed.
  ASSERT_EQ(events.size(), 2 * n + 3);
  EXPECT_EQ(events.front().Status, "queued");
  EXPECT_EQ(events.back().Status, "completed");
  EXPECT_EQ(events.back().Percentage, 100);
  std::int64_t last = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = events[i];
    EXPECT_EQ(e.ReportID, detail.ID);
    EXPECT_FALSE(e.Message.empty());
    EXPECT_FALSE(e.Timestamp.IsZero());
    EXPECT_GE(e.Percentage, last);  // progress never goes back
    last = e.Percentage;
    if (i >= 2 && i < events.size() - 1) {
      EXPECT_EQ(e.Status, "running");
      EXPECT_FALSE(e.CheckID.empty());
      if (i % 2 == 1) {
        EXPECT_EQ(e.CheckID, events[i - 1].CheckID);  // the same check finishing
      }
    }
  }

  auto report = client_->GetReport(Context::Background(), detail.ID);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->Status, "completed");
  ASSERT_EQ(report->Checks.size(), n);
  ASSERT_TRUE(report->Summary.has_value());
  const auto& s = *report->Summary;
  EXPECT_EQ(s.TotalChecks, static_cast<std::int64_t>(n));
  EXPECT_EQ(s.Passed + s.Warnings + s.Failures + s.Info + s.Skipped, s.TotalChecks);
  EXPECT_TRUE(report->StartedAt.has_value());
  EXPECT_TRUE(report->CompletedAt.has_value());
  const std::size_t local = service::reports::ProfileChecks("full")->size();
  for (std::size_t i = 0; i < report->Checks.size(); ++i) {
    const auto& r = report->Checks[i];
    SCOPED_TRACE(r.ID);
    // The name checks come first; the network checks say which resolver they asked.
    EXPECT_EQ(r.Vantage, i < local ? "local" : "dns " + dns_->server());
    EXPECT_FALSE(r.Category.empty());
    EXPECT_FALSE(r.Explanation.empty());
    EXPECT_TRUE(r.Evidence.bytes.starts_with("{")) << r.Evidence.bytes;
    EXPECT_FALSE(r.ObservedAt.IsZero());
  }
  // The Unicode label is explained in its A-label form.
  bool idn = false;
  for (const auto& r : report->Checks) {
    if (r.ID == "idn-form") {
      idn = true;
      EXPECT_EQ(r.Status, "info");
      EXPECT_NE(r.Evidence.bytes.find("xn--bcher-kva"), std::string::npos) << r.Evidence.bytes;
    }
  }
  EXPECT_TRUE(idn);
}

TEST_F(ServiceTest, StreamReplaysAFinishedReport) {
  Start();
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created);
  const auto live = Follow(created->ID);
  ASSERT_FALSE(live.empty());
  ASSERT_EQ(live.back().Status, "completed");
  // The report has finished: a new stream gives the same events and ends.
  EXPECT_EQ(Follow(created->ID), live);
}

TEST_F(ServiceTest, StreamFollowsAReportWhileItRuns) {
  auto config = TestConfig();
  config.checkDelay = std::chrono::milliseconds(100);
  Start(config);
  auto created = client_->CreateReport(Context::Background(), "example.net", "full");
  ASSERT_TRUE(created);
  std::vector<std::string> statusSeen;
  std::size_t events = 0;
  auto done =
      client_->StreamReportEvents(Context::Background(), created->ID, [&](queue::ProgressEvent e) {
        ++events;
        // While the stream hands over the first check's events, the report is
        // still running: they came live, not from a replay at the end.
        if (e.CheckID == "name-length") {
          auto now = client_->GetReport(Context::Background(), created->ID);
          ASSERT_TRUE(now);
          statusSeen.push_back(now->Status);
        }
      });
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(events, 2 * checksOf("full") + 3);
  EXPECT_EQ(statusSeen, (std::vector<std::string>{"running", "running"}));
}

TEST_F(ServiceTest, IdleStreamSendsKeepAliveComments) {
  auto config = TestConfig();
  config.checkDelay = std::chrono::milliseconds(150);
  config.keepAlive = std::chrono::milliseconds(20);
  Start(config);
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created);
  const RawReply stream =
      Raw("GET", "/api/v1/reports/" + created->ID + "/events", "", {"Accept: text/event-stream"});
  EXPECT_EQ(stream.status, 200);
  EXPECT_EQ(stream.contentType, "text/event-stream");
  EXPECT_NE(stream.body.find("\n: keep-alive\n\n"), std::string::npos);
  // Every other line is an event line or the blank line after one.
  std::size_t data = 0;
  std::size_t pos = 0;
  while (pos < stream.body.size()) {
    const std::size_t end = stream.body.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = stream.body.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line == ": keep-alive") continue;
    ASSERT_TRUE(line.starts_with("data: {")) << line;
    queue::ProgressEvent e;
    EXPECT_TRUE(wire::ReadPayload(std::string_view(line).substr(6), e)) << line;
    ++data;
  }
  EXPECT_EQ(data, 2 * checksOf("historic") + 3);
  const std::size_t lastData = stream.body.rfind("data: ");
  ASSERT_NE(lastData, std::string::npos);
  queue::ProgressEvent lastEvent;
  ASSERT_TRUE(wire::ReadPayload(stream.body.substr(lastData + 6), lastEvent));
  EXPECT_EQ(lastEvent.Status, "completed");
}

TEST_F(ServiceTest, CancelStopsARunningReportBeforeItsNextCheck) {
  auto config = TestConfig();
  config.checkDelay = std::chrono::milliseconds(1000);
  Start(config);
  auto created = client_->CreateReport(Context::Background(), "example.net", "full");
  ASSERT_TRUE(created);
  std::vector<queue::ProgressEvent> events;
  std::size_t checksWhenCancelled = 0;
  auto done =
      client_->StreamReportEvents(Context::Background(), created->ID, [&](queue::ProgressEvent e) {
        // Cancel as soon as the first check has finished.
        const bool firstFinished = e.CheckID == "name-length" && e.Percentage > 0;
        events.push_back(std::move(e));
        if (firstFinished) {
          auto cancel = client_->CancelReport(Context::Background(), created->ID);
          EXPECT_TRUE(cancel) << cancel.error().message;
          auto now = client_->GetReport(Context::Background(), created->ID);
          ASSERT_TRUE(now);
          checksWhenCancelled = now->Checks.size();
        }
      });
  ASSERT_TRUE(done) << done.error().message;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Status, "cancelled");

  auto report = client_->GetReport(Context::Background(), created->ID);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Status, "cancelled");
  // No check starts once the cancel is in; one already running may finish.
  const std::size_t n = checksOf("full");
  EXPECT_GE(checksWhenCancelled, 1u);
  EXPECT_LE(report->Checks.size(), checksWhenCancelled + 1);
  EXPECT_LT(report->Checks.size(), n);
  ASSERT_TRUE(report->Summary.has_value());
  EXPECT_EQ(report->Summary->Skipped + static_cast<std::int64_t>(report->Checks.size()),
            static_cast<std::int64_t>(n));

  // Cancelling again changes nothing.
  const RawReply again = Raw("POST", "/api/v1/reports/" + created->ID + "/cancel", "{}");
  EXPECT_EQ(again.status, 200);
  EXPECT_NE(again.body.find("\"status\":\"cancelled\""), std::string::npos) << again.body;
}

TEST_F(ServiceTest, CancelOfQueuedAndFinishedReports) {
  auto config = TestConfig();
  config.workers = 1;
  config.checkDelay = std::chrono::milliseconds(60'000);
  Start(config);
  auto busy = client_->CreateReport(Context::Background(), "busy.example.net", "historic");
  auto waiting = client_->CreateReport(Context::Background(), "waiting.example.net", "historic");
  ASSERT_TRUE(busy && waiting);

  // The only worker is busy, so the second report is still queued: cancel
  // ends it at once, and its stream replays "queued" then "cancelled".
  ASSERT_TRUE(client_->CancelReport(Context::Background(), waiting->ID));
  const auto events = Follow(waiting->ID);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Status, "queued");
  EXPECT_EQ(events[1].Status, "cancelled");
  auto report = client_->GetReport(Context::Background(), waiting->ID);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Status, "cancelled");
  EXPECT_FALSE(report->StartedAt.has_value());

  // Cancel cuts the running report's pause short: no minute-long wait.
  ASSERT_TRUE(client_->CancelReport(Context::Background(), busy->ID));
  const auto busyEvents = Follow(busy->ID, std::chrono::seconds(5));
  ASSERT_FALSE(busyEvents.empty());
  EXPECT_EQ(busyEvents.back().Status, "cancelled");
}

TEST_F(ServiceTest, CancelLeavesACompletedReportAlone) {
  Start();
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created);
  ASSERT_EQ(Follow(created->ID).back().Status, "completed");
  const RawReply reply = Raw("POST", "/api/v1/reports/" + created->ID + "/cancel", "{}");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("\"cancelled\":false"), std::string::npos) << reply.body;
  auto report = client_->GetReport(Context::Background(), created->ID);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->Status, "completed");
}

TEST_F(ServiceTest, StoreDropsTheOldestFinishedReport) {
  auto config = TestConfig();
  config.workers = 1;
  config.keepReports = 3;
  config.checkDelay = std::chrono::milliseconds(60'000);
  Start(config);
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    auto r = client_->CreateReport(Context::Background(), "r" + std::to_string(i) + ".example.net",
                                   "historic");
    ASSERT_TRUE(r) << r.error().message;
    ids.push_back(r->ID);
  }
  // Full of unfinished reports: refused, with the reason.
  const RawReply full =
      Raw("POST", "/api/v1/reports", R"({"domain":"r3.example.net","profile":"historic"})");
  EXPECT_EQ(full.status, 503);
  EXPECT_NE(ErrorOf(full).find("too many reports in progress"), std::string::npos) << ErrorOf(full);

  // Once one has finished, a new report takes its place.
  ASSERT_TRUE(client_->CancelReport(Context::Background(), ids[2]));
  auto next = client_->CreateReport(Context::Background(), "r4.example.net", "historic");
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(Raw("GET", "/api/v1/reports/" + ids[2]).status, 404);
  EXPECT_EQ(Raw("GET", "/api/v1/reports/" + ids[0]).status, 200);
  EXPECT_EQ(Raw("GET", "/api/v1/reports/" + ids[1]).status, 200);
}

// Stopping the service ends open streams instead of leaving them hanging.
TEST_F(ServiceTest, StopEndsOpenStreams) {
  auto config = TestConfig();
  config.checkDelay = std::chrono::milliseconds(60'000);
  Start(config);
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created);
  std::atomic<int> seen{0};
  std::thread follower([&, c = client_] {
    (void)c->StreamReportEvents(Context::Background(), created->ID,
                                [&](queue::ProgressEvent) { ++seen; });
  });
  while (seen.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  StopService();
  follower.join();
  SUCCEED();
}

}  // namespace
}  // namespace servicetest
