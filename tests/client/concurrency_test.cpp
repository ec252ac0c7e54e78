// One Client, many threads, all calls at once (also run under ThreadSanitizer).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"

namespace clienttest {
namespace {

TEST_F(ClientCalls, ManyCallsAtOnceOnOneClient) {
  service_.on("GET", "/api/v1/health", Reply::Json(R"({"service":"s"})"));
  service_.on("GET", "/api/v1/tools", Reply::Json(R"({"tools":[{"id":"t"}]})"));
  service_.on("POST", "/api/v1/tools/t/run", Reply::Json(R"({"ok":true})"));
  service_.on("GET", "/api/v1/reports/r", Reply::Json(R"({"id":"r"})"));
  service_.on(
      "GET", "/api/v1/reports/r/events",
      Reply::Events({Piece{"data: {\"status\":\"running\"}\n"},
                     Piece{"data: {\"status\":\"completed\"}\n", std::chrono::milliseconds(5)}}));
  auto cl = clientFor("tok");

  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        bool ok = false;
        switch ((t + i) % 4) {
          case 0: {
            auto c = cl->LoadCatalog(background_);
            ok = c && c->health.Service == "s" && c->tools.size() == 1;
            break;
          }
          case 1: {
            auto r = cl->RunTool(background_, "t", {{"k", std::to_string(i)}});
            ok = r && !r->absent();
            break;
          }
          case 2: {
            auto r = cl->GetReport(background_, "r");
            ok = r && r->ID == "r";
            break;
          }
          default: {
            int events = 0;
            ok = cl->StreamReportEvents(background_, "r", [&](auto) { ++events; }).has_value() &&
                 events == 2;
          }
        }
        if (!ok) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(ClientCalls, CancellingOneCallLeavesTheOthersAlone) {
  Reply stalled;
  stalled.neverAnswer = true;
  service_.on("GET", "/api/v1/reports/stuck", stalled);
  service_.on("GET", "/api/v1/reports/r", Reply::Json(R"({"id":"r"})"));
  auto cl = clientFor();
  auto [ctx, cancel] = context::WithCancel(background_);
  std::thread stuck([&, ctx = ctx] { EXPECT_FALSE(cl->GetReport(ctx, "stuck").has_value()); });
  ASSERT_TRUE(service_.waitForRequests(1));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cl->GetReport(background_, "r").has_value());
  cancel();
  stuck.join();
}

TEST_F(ClientCalls, ReplacedClientFinishesItsCalls) {
  Reply slow = Reply::Json(R"({"id":"old"})");
  slow.headerDelay = std::chrono::milliseconds(100);
  service_.on("GET", "/api/v1/reports/r", slow);
  auto handle = clientFor();
  wire::Expected<client::ReportDetail> got;
  std::thread call([&, cl = handle] { got = cl->GetReport(background_, "r"); });
  handle = clientFor();  // the slot moves on; the running call keeps its own handle
  call.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->ID, "old");
}

}  // namespace
}  // namespace clienttest
