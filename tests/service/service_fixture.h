#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "raw_http.h"
#include "service/config.h"
#include "service/http/service.h"
#include "service/net/checks/net_checks.h"
#include "service/reports/profiles.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "wire/reader.h"

namespace servicetest {

// Timings short enough for tests; each test changes what it needs.
inline service::Config TestConfig() {
  service::Config c;
  c.port = 0;
  c.checkDelay = std::chrono::milliseconds(5);
  c.logRequests = false;
  // No trace starts at the real root servers, and no public resolver is
  // compared: a test that wants them names its own on 127.0.0.1.
  c.tools.rootHints = VELMORA_LOOPBACK_ROOT_HINTS;
  c.tools.resolvers.clear();
  return c;
}

// The checks of a report of `profile`: the name checks, then the network checks.
inline std::size_t ChecksOf(const char* profile) {
  return service::reports::ProfileChecks(profile)->size() +
         service::net::checks::ProfileChecks(profile).size();
}

// A service on 127.0.0.1 with an ephemeral port, started per test, and the
// project's client pointed at it. Unless the test names another resolver,
// the service asks a DNS responder of the test serving the fixture zones
// (good.test, broken.test, missing.test; NXDOMAIN for every other name), so
// no test reaches a real resolver.
class ServiceTest : public ::testing::Test {
 protected:
  void Start(service::Config config = TestConfig()) {
    if (config.dnsServer.empty()) {
      if (!dns_) dns_ = std::make_unique<testnet::DnsResponder>(testnet::AllZones());
      config.dnsServer = dns_->server();
      config.nsPort = dns_->port();
    }
    token_ = config.token;
    service_ = std::make_unique<service::http::Service>(config);
    auto port = service_->Start();
    ASSERT_TRUE(port) << port.error().message;
    url_ = "http://127.0.0.1:" + std::to_string(*port);
    auto c = client::New(url_, token_);
    ASSERT_TRUE(c) << c.error().message;
    client_ = *c;
  }

  // The client goes first: its pooled connections close, so the service's
  // threads need not wait out their keep-alive time.
  void StopService() {
    client_.reset();
    if (service_) service_->Stop();
  }

  void TearDown() override { StopService(); }

  RawReply Raw(const std::string& method, const std::string& path, const std::string& body = "",
               std::vector<std::string> headers = {}) const {
    if (!token_.empty()) headers.push_back("Authorization: Bearer " + token_);
    return Fetch(method, url_ + path, body, headers);
  }

  // Follows a report's stream to its end and returns every event; a stream
  // still open after `limit` is a failure.
  std::vector<queue::ProgressEvent> Follow(
      const std::string& id, std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    std::vector<queue::ProgressEvent> events;
    auto [ctx, cancel] =
        context::WithDeadline(context::Context::Background(), context::Clock::now() + limit);
    auto done = client_->StreamReportEvents(
        ctx, id, [&](queue::ProgressEvent e) { events.push_back(std::move(e)); });
    cancel();
    EXPECT_TRUE(done) << done.error().message;
    return events;
  }

  // The "error" member of a JSON error body, or a note on why there is none.
  static std::string ErrorOf(const RawReply& r) {
    wire::Object o;
    if (!wire::ReadPayload(r.body, o) || o.absent()) return "<not a JSON object: " + r.body + ">";
    const auto it = o.members->find("error");
    if (it == o.members->end() || it->second.kind() != wire::Value::Kind::kText) {
      return "<no error member: " + r.body + ">";
    }
    return it->second.asText();
  }

  std::unique_ptr<testnet::DnsResponder> dns_;  // outlives the service
  std::unique_ptr<service::http::Service> service_;
  client::ClientHandle client_;
  std::string url_;
  std::string token_;
};

}  // namespace servicetest
