#pragma once

// The real local service for a test of the velmora program: its checks ask a
// DNS responder on 127.0.0.1 serving the fixture zones, and it wants a token,
// which the program gets from its environment.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli_process.h"
#include "service_process.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"

namespace clitest {

inline constexpr const char* kLocalServiceToken = "cli-local-5e21";

class LocalServiceTest : public ::testing::Test {
 protected:
  // Time each check waits before it runs; Ctrl+C needs an audit that lasts.
  virtual int checkDelayMs() const { return 0; }

  void SetUp() override {
    zones_ = std::make_unique<testnet::DnsResponder>(testnet::AllZones());
    // The fixture zones' name servers live on 127.0.0.1 (hence --allow-private)
    // and answer on the responder's port; every look-up goes to the responder.
    auto started = e2e::ServiceProcess::Start(
        VELMORA_SERVICE_BINARY, {"--check-delay-ms", std::to_string(checkDelayMs()),
                                 "--allow-private", "--ns-port", std::to_string(zones_->port()),
                                 "--dns-server", zones_->server(), "--token", kLocalServiceToken});
    ASSERT_TRUE(started.has_value()) << started.error();
    service_ = std::move(*started);
  }

  CliOptions options(std::vector<std::string> args) const {
    CliOptions o;
    o.args = std::move(args);
    o.env = {{"VELMORA_API_URL", service_->url()}, {"VELMORA_API_TOKEN", kLocalServiceToken}};
    return o;
  }

  CliResult run(std::vector<std::string> args) const { return RunCli(options(std::move(args))); }

  std::unique_ptr<testnet::DnsResponder> zones_;  // outlives the service
  std::unique_ptr<e2e::ServiceProcess> service_;
};

}  // namespace clitest
