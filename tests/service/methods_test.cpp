// HEAD on every GET endpoint answers the GET's head; a known path with
// another method gets 405 and Allow, a method HTTP does not define 501; the
// access log goes where --access-log says, a whole line per request.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"

namespace servicetest {
namespace {

using context::Context;

std::string request(const std::string& method, const std::string& path) {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string field(const std::string& head, const std::string& name) {
  const std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 4;
  return head.substr(from, head.find("\r\n", from) - from);
}

TEST_F(ServiceTest, HeadAnswersTheHeadOfEveryGetEndpoint) {
  Start();
  auto created = client_->CreateReport(Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created) << created.error().message;
  Follow(created->ID);  // finished, so its GET and HEAD describe the same body
  const std::vector<std::string> paths{"/api/v1/health", "/api/v1/tools", "/api/v1/reports",
                                       "/api/v1/reports/" + created->ID};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    RawConnection c(service_->port());
    ASSERT_TRUE(c.Send(request("GET", path)));
    const Response get = c.Read();
    ASSERT_TRUE(c.Send(request("HEAD", path)));
    const Response head = c.Read(std::chrono::seconds(5), true);
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(field(head.head, "Content-Type"), field(get.head, "Content-Type"));
    EXPECT_EQ(field(head.head, "Content-Length"), std::to_string(get.body.size()));
    EXPECT_TRUE(head.body.empty());
  }
  RawConnection events(service_->port());
  ASSERT_TRUE(events.Send(request("HEAD", "/api/v1/reports/" + created->ID + "/events")));
  const Response head = events.Read(std::chrono::seconds(5), true);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(field(head.head, "Content-Type"), "text/event-stream");
  EXPECT_TRUE(events.Closes());
}

TEST_F(ServiceTest, AnotherMethodGets405WithAllowAndAnUnknownOne501) {
  Start();
  struct Row {
    std::string method, path;
    int status;
    std::string allow;
  };
  const std::vector<Row> rows{
      {"DELETE", "/api/v1/health", 405, "GET, HEAD"},
      {"PATCH", "/api/v1/tools", 405, "GET, HEAD"},
      {"PUT", "/api/v1/reports", 405, "GET, HEAD, POST"},
      {"GET", "/api/v1/reports/rpt_x/cancel", 405, "POST"},
      {"GET", "/api/v1/tools/cidr/run", 405, "POST"},
      {"OPTIONS", "/api/v1/reports/rpt_x/events", 405, "GET, HEAD"},
      {"BREW", "/api/v1/health", 501, ""},
      {"PUT", "/api/v1/nothing", 404, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.method + " " + r.path);
    const Response reply = servicetest::Exchange(service_->port(), request(r.method, r.path));
    EXPECT_EQ(reply.status, r.status) << reply.body;
    EXPECT_EQ(field(reply.head, "Allow"), r.allow);
  }
}

TEST_F(ServiceTest, AccessLogGoesToTheFileNamedOrNowhere) {
  const std::string file = ::testing::TempDir() + "velmora-access-log-test.log";
  std::remove(file.c_str());
  auto config = TestConfig();
  config.logRequests = true;
  config.accessLog = file;
  Start(config);
  ASSERT_TRUE(client_->LoadCatalog(Context::Background()));
  StopService();
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" GET /api/v1/tools 200 "), std::string::npos) << text.str();
  std::remove(file.c_str());

  service_.reset();
  config.accessLog = "off";
  testing::internal::CaptureStderr();
  Start(config);
  ASSERT_TRUE(client_->LoadCatalog(Context::Background()));
  StopService();
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("/api/v1/tools"), std::string::npos);
}

// The log takes no lock for a line that fits one write: lines from many
// threads at once, and one longer than a pipe takes whole, each stay whole.
TEST_F(ServiceTest, AccessLogLinesStayWholeUnderConcurrentRequests) {
  const std::string file = ::testing::TempDir() + "velmora-access-log-lines.log";
  std::remove(file.c_str());
  auto config = TestConfig();
  config.logRequests = true;
  config.accessLog = file;
  Start(config);
  constexpr int kThreads = 8;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i)
        (void)Exchange(service_->port(), request("GET", "/api/v1/health"));
    });
  }
  const std::string longPath = "/api/v1/" + std::string(10000, 'x');
  EXPECT_EQ(Exchange(service_->port(), request("GET", longPath)).status, 404);
  for (auto& t : threads) t.join();
  StopService();
  std::ifstream in(file);
  int health = 0;
  int longOnes = 0;
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(line.ends_with("ms")) << line.substr(0, 200);
    health += line.find(" GET /api/v1/health 200 ") != std::string::npos;
    longOnes += line.find(" GET " + longPath + " 404 ") != std::string::npos;
  }
  EXPECT_EQ(health, kThreads * kEach);
  EXPECT_EQ(longOnes, 1);
  std::remove(file.c_str());
}

}  // namespace
}  // namespace servicetest
