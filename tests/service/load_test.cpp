// Many reports and streams at once: bounded in count (50 reports, 200
// streams) and only against a service on 127.0.0.1.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/reports/profiles.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

using context::Context;

TEST_F(ServiceTest, TwoHundredConcurrentStreamsLoseNothing) {
  constexpr int kReports = 50;
  constexpr int kStreamsPerReport = 4;
  auto config = TestConfig();
  config.workers = 4;
  config.checkDelay = std::chrono::milliseconds(20);
  Start(config);

  // Reports are queued from several threads at once.
  std::vector<std::string> ids(kReports);
  {
    std::vector<std::thread> creators;
    for (int t = 0; t < 10; ++t) {
      creators.emplace_back([&, t] {
        for (int i = t; i < kReports; i += 10) {
          auto r = client_->CreateReport(Context::Background(),
                                         "host" + std::to_string(i) + ".example.net",
                                         i % 2 ? "modern" : "historic");
          if (r) ids[static_cast<std::size_t>(i)] = r->ID;
        }
      });
    }
    for (auto& t : creators) t.join();
  }
  for (const auto& id : ids) ASSERT_FALSE(id.empty());

  std::mutex mu;
  std::map<std::string, std::vector<std::vector<queue::ProgressEvent>>> streams;
  std::vector<std::string> errors;
  std::vector<std::thread> followers;
  for (int s = 0; s < kStreamsPerReport; ++s) {
    for (int i = 0; i < kReports; ++i) {
      followers.emplace_back([&, i] {
        const std::string& id = ids[static_cast<std::size_t>(i)];
        std::vector<queue::ProgressEvent> events;
        auto done = client_->StreamReportEvents(
            Context::Background(), id,
            [&](queue::ProgressEvent e) { events.push_back(std::move(e)); });
        std::lock_guard lock(mu);
        if (!done) errors.push_back(done.error().message);
        streams[id].push_back(std::move(events));
      });
    }
  }
  for (auto& t : followers) t.join();
  EXPECT_TRUE(errors.empty()) << errors.front();

  for (int i = 0; i < kReports; ++i) {
    const std::string& id = ids[static_cast<std::size_t>(i)];
    SCOPED_TRACE(id);
    const auto& seen = streams[id];
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kStreamsPerReport));
    const std::size_t n = ChecksOf(i % 2 ? "modern" : "historic");
    for (const auto& events : seen) {
      ASSERT_EQ(events.size(), 2 * n + 3);
      EXPECT_EQ(events.front().Status, "queued");
      EXPECT_EQ(events.back().Status, "completed");
      EXPECT_EQ(events, seen.front());  // every follower saw the very same events
    }
  }
}

}  // namespace
}  // namespace servicetest
