// A client that leaves or floods costs only itself: its tool runs are
// dropped or capped, its closed streams free their slots at once, and at a
// connection cap the slow and idle connections make room for newcomers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostile_server.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

using namespace std::chrono_literals;
using context::Context;

std::string toolRun(const std::string& tool, const std::string& body,
                    const std::string& extra = "") {
  return "POST /api/v1/tools/" + tool + "/run HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

std::string websiteHeaders(int port) {
  return toolRun("website-headers",
                 R"({"target":"http://127.0.0.1:)" + std::to_string(port) + R"(/"})");
}

TEST_F(ServiceTest, AToolRunWhoseClientLeftIsDroppedBeforeItStarts) {
  HostileServer silent(Hostile::kSilent);
  auto config = TestConfig();
  config.allowPrivate = true;
  config.toolThreads = 1;
  config.connectTimeout = 1500ms;
  Start(config);
  // A client that stays holds the one pool thread for the connect time ...
  RawConnection stays(service_->port());
  ASSERT_TRUE(stays.Send(websiteHeaders(silent.port())));
  for (int i = 0; i < 200 && silent.accepted() < 1; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(silent.accepted(), 1);
  // ... while the runs of clients that leave at once wait behind it.
  for (int i = 0; i < 4; ++i) {
    RawConnection gone(service_->port());
    ASSERT_TRUE(gone.Send(websiteHeaders(silent.port())));
  }
  // Another client's run waits for the one under way at most.
  const RawReply lookup = Raw("POST", "/api/v1/tools/dns-lookup/run", R"({"domain":"good.test"})");
  EXPECT_EQ(lookup.status, 200) << lookup.error << lookup.body;
  EXPECT_EQ(stays.Read().status, 200);
  EXPECT_EQ(silent.accepted(), 1) << "runs of clients that had left went to the network";
}

TEST_F(ServiceTest, AToolRunUnderWayEndsItsTransferWhenItsClientLeaves) {
  HostileServer silent(Hostile::kSilent);
  auto config = TestConfig();
  config.allowPrivate = true;
  config.toolThreads = 1;
  config.connectTimeout = 20s;  // the run would hold the one thread this long
  Start(config);
  {
    RawConnection gone(service_->port());
    ASSERT_TRUE(gone.Send(websiteHeaders(silent.port())));
    for (int i = 0; i < 200 && silent.accepted() < 1; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(silent.accepted(), 1);
  }  // closed while its run waits on the silent server
  const RawReply lookup =
      Fetch("POST", url_ + "/api/v1/tools/dns-lookup/run", R"({"domain":"good.test"})", {}, 8'000);
  EXPECT_EQ(lookup.status, 200) << lookup.error << lookup.body;
}

TEST_F(ServiceTest, ToolRunsOfOnePeerAreCappedWithRetryAfter) {
  HostileServer silent(Hostile::kSilent);
  auto config = TestConfig();
  config.allowPrivate = true;
  config.connectTimeout = 3s;
  config.limits.maxToolRunsPerPeer = 2;
  Start(config);
  std::vector<std::unique_ptr<RawConnection>> running;
  for (int i = 0; i < 2; ++i) {
    running.push_back(std::make_unique<RawConnection>(service_->port(), "127.0.0.2"));
    ASSERT_TRUE(running.back()->Send(websiteHeaders(silent.port())));
  }
  for (int i = 0; i < 100 && silent.accepted() < 2; ++i) std::this_thread::sleep_for(10ms);
  RawConnection third(service_->port(), "127.0.0.2");
  ASSERT_TRUE(third.Send(websiteHeaders(silent.port())));
  const Response busy = third.Read(2s);
  EXPECT_EQ(busy.status, 503) << busy.head << busy.body;
  EXPECT_NE(busy.head.find("Retry-After: 1"), std::string::npos) << busy.head;
  // Another address runs its tools.
  RawConnection other(service_->port(), "127.0.0.3");
  ASSERT_TRUE(other.Send(toolRun("dns-lookup", R"({"domain":"good.test"})")));
  EXPECT_EQ(other.Read().status, 200);
}

TEST_F(ServiceTest, AClosedEventStreamFreesItsSlotAtOnce) {
  auto config = TestConfig();
  config.checkDelay = 3s;  // the report keeps running while its stream is open
  config.keepAlive = 15s;
  config.limits.maxConnectionsPerPeer = 1;
  Start(config);
  auto created = client_->CreateReport(Context::Background(), "example.net", "full");
  ASSERT_TRUE(created) << created.error().message;
  {
    RawConnection stream(service_->port(), "127.0.0.2");
    ASSERT_TRUE(stream.Send("GET /api/v1/reports/" + created->ID +
                            "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const Response head = stream.Read(2s, true);
    ASSERT_EQ(head.status, 200) << head.head;
  }
  // The stream's slot is free well before its next keep-alive line.
  int status = 0;
  for (int attempt = 0; attempt < 20 && status != 200; ++attempt) {
    std::this_thread::sleep_for(100ms);
    RawConnection again(service_->port(), "127.0.0.2");
    again.Send("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    status = again.Read(500ms).status;
  }
  EXPECT_EQ(status, 200);
}

TEST_F(ServiceTest, AtTheCapSlowHeadsAreShedNeverAnAuthenticatedConnection) {
  auto config = TestConfig();
  config.token = "t0ken";
  config.limits.maxConnectionsPerPeer = 3;
  Start(config);
  const int port = service_->port();
  const std::string health =
      "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t0ken\r\n\r\n";
  RawConnection desktop(port, "127.0.0.2");
  ASSERT_TRUE(desktop.Send(health));
  ASSERT_EQ(desktop.Read().status, 200);  // then idle, kept alive
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 4; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
    ASSERT_TRUE(slow.back()->Send("GET /api/v1/health HTTP/1.1\r\n"));  // and no more
    std::this_thread::sleep_for(50ms);                                  // accepted in this order
  }
  EXPECT_TRUE(slow.front()->Closes(2s)) << "the oldest slow head was kept";
  RawConnection newcomer(port, "127.0.0.2");
  ASSERT_TRUE(newcomer.Send(health));
  EXPECT_EQ(newcomer.Read(2s).status, 200);
  ASSERT_TRUE(desktop.Send(health));
  EXPECT_EQ(desktop.Read(2s).status, 200) << "the authenticated connection was shed";
}

}  // namespace
}  // namespace servicetest
