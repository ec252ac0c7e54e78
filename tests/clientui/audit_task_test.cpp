#include "clientui/audit_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "clientui/background.h"
#include "support/fake_service.h"
#include "support/qt_wait.h"

namespace {

using namespace audittest;
using testsupport::FakeService;
using testsupport::Reply;

// Runs one audit task against `service` and records, on the interface
// thread, every update it posts.
class AuditTaskTest : public ::testing::Test {
 protected:
  void start(const context::Context& ctx = context::Context::Background()) {
    auto handle = client::New(service_.url(), "");
    ASSERT_TRUE(handle.has_value());
    clientui::AuditJob job{*handle, "example.com", "modern", ctx, slot_};
    auto log = log_;
    auto slot = slot_;
    clientui::AuditUpdates u;
    u.queueFailed = [log](const wire::Error& e) { log->push_back("queueFailed:" + e.message); };
    u.queued = [log, slot](const std::string& id) {
      // The ID is stored before the queued message is posted.
      log->push_back("queued:" + id + " slot:" + slot->get());
    };
    u.event = [log](const queue::ProgressEvent& e) {
      log->push_back("event:" + std::to_string(e.Percentage) + ":" + e.Message);
    };
    u.final = [log](const wire::Expected<client::ReportDetail>& r) {
      log->push_back(r ? "final:" + r->Status : "finalFailed:" + r.error().message);
    };
    clientui::runInBackground(&receiver_, [job, u](const clientui::Delivery& deliver) {
      clientui::runAudit(job, deliver, u);
    });
  }

  bool waitForLast(const std::string& prefix) {
    return testsupport::waitUntil(
        [&] { return !log_->empty() && log_->back().rfind(prefix, 0) == 0; }, 20000);
  }

  FakeService service_;
  QObject receiver_;  // of the updates; alive for the whole test
  std::shared_ptr<clientui::ReportIdSlot> slot_ = std::make_shared<clientui::ReportIdSlot>();
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(AuditTaskTest, FloodOfEventsArrivesOnePostPerEventInOrderBetweenQueuedAndFinal) {
  constexpr int kEvents = 3000;
  std::string stream;
  std::vector<std::string> expected{"queued:r-9 slot:r-9"};
  for (int i = 0; i < kEvents; ++i) {
    // Repeated values must not be merged away.
    stream += eventLine("running", i % 7, i % 3 ? "same" : "m" + std::to_string(i));
    expected.push_back("event:" + std::to_string(i % 7) + ":" +
                       (i % 3 ? "same" : "m" + std::to_string(i)));
  }
  stream += eventLine("completed", 100, "done");
  stream += eventLine("running", 1, "after the terminal event");
  expected.push_back("event:100:done");
  expected.push_back("final:completed");
  serveAudit(service_, "r-9", Reply::Events({piece(stream)}),
             Reply::Json(reportJson("r-9", "completed")));

  start();
  ASSERT_TRUE(waitForLast("final"));
  EXPECT_EQ(*log_, expected);
  EXPECT_EQ(slot_->get(), "r-9");

  auto posts = targets(service_, "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(service_.requests().front().body, R"({"domain":"example.com","profile":"modern"})");
}

TEST_F(AuditTaskTest, QueueFailurePostsOnlyItsUpdateAndKeepsTheEarlierReportID) {
  slot_->set("earlier");
  service_.on("POST", "/api/v1/reports", Reply::Status("HTTP/1.1 503 Service Unavailable"));

  start();
  ASSERT_TRUE(waitForLast("queueFailed"));
  // Give a stray post the chance to show up before checking there is none.
  ASSERT_TRUE(service_.waitForRequests(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(*log_, std::vector<std::string>{"queueFailed:server returned 503 Service Unavailable"});
  EXPECT_EQ(slot_->get(), "earlier");
  EXPECT_EQ(service_.requestCount(), 1u);
}

TEST_F(AuditTaskTest, FinalFetchRunsEvenAfterTheAuditContextWasCancelled) {
  serveAudit(service_, "r-3",
             Reply::Events({piece(eventLine("running", 10, "working"))}, Reply::End::kStall),
             Reply::Json(reportJson("r-3", "cancelled")));
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());

  start(ctx);
  ASSERT_TRUE(waitForLast("event:10"));
  cancel();
  ASSERT_TRUE(waitForLast("final"));
  EXPECT_EQ(log_->back(), "final:cancelled");
  EXPECT_EQ(targets(service_, "GET").back(), "/api/v1/reports/r-3");
}

TEST_F(AuditTaskTest, StreamThatFailsAtOnceGoesStraightToTheFinalFetch) {
  service_.on("POST", "/api/v1/reports", Reply::Json(reportJson("r-4", "queued")));
  service_.on("GET", "/api/v1/reports/r-4/events", Reply::Status("HTTP/1.1 404 Not Found"));
  service_.on("GET", "/api/v1/reports/r-4", Reply::Json(reportJson("r-4", "running")));

  start();
  ASSERT_TRUE(waitForLast("final"));
  EXPECT_EQ(*log_, (std::vector<std::string>{"queued:r-4 slot:r-4", "final:running"}));
}

}  // namespace
