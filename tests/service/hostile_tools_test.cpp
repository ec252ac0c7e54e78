// Every launchable tool, pointed at a server that never behaves and given a
// budget that runs out: each run ends in a reply of its own, and the service
// goes on answering.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "hostile_server.h"
#include "protocol/parameter_key.h"
#include "protocol/words.h"
#include "service_fixture.h"
#include "wire/writer.h"

namespace servicetest {
namespace {

using context::Context;

struct Case {
  const char* name;
  Hostile kind;
  std::chrono::milliseconds budget;  // of every run
  bool silentResolver = false;       // the service's resolver never answers either
};

// The inputs of every launchable tool: the network ones at the hostile
// server (plain and TLS where a tool takes a URL), the others at the
// fixture zones.
std::vector<std::pair<std::string, std::string>> inputs(int port) {
  const std::string at = "127.0.0.1:" + std::to_string(port);
  const std::string http = "http://" + at + "/", https = "https://" + at + "/";
  std::vector<std::pair<std::string, std::string>> out{
      {"cidr", "10.0.0.0/8"},
      {"decimal-ip", "16909060"},
      {"url-deobfuscate", "hxxp://a[.]example/"},
      {"mac-oui", "00-0C-29-01-02-03"},
      {"bin-iin", "378282246310005"},
      {"mcc", "208"},
      {"ssl-exam", at},
      {"cert-transparency", at},
      {"tcp-connect", at},
      {"port-scan", "127.0.0.1 " + std::to_string(port)},
      {"smtp-banner", at},
      {"smtp-starttls", at},
      {"ping", "127.0.0.1"},
      {"traceroute", "127.0.0.1"},
      {"mtu-path", "127.0.0.1"},
      {"ipv6-readiness", "missing.test"},
      {"open-resolver", at},
      {"email-header", "From: someone@example.com"},
      {"dnsbl", "192.0.2.99"},
      {"geoip", "192.0.2.99"},
      {"ip-reputation", "192.0.2.99"},
      {"asn-lookup", "AS64500"},
      {"reverse-dns", "192.0.2.25"},
  };
  for (const char* web :
       {"website-headers", "http-redirects", "hsts-preload", "security-txt", "http-versions",
        "cookie-audit", "cors-check", "robots-txt", "phishing-check"}) {
    out.emplace_back(web, http);
    out.emplace_back(web, https);
  }
  for (const char* name : {"dns-lookup",
                           "spf",
                           "dmarc",
                           "whois",
                           "rdap",
                           "domain-age",
                           "uribl",
                           "dns-trace",
                           "ns-check",
                           "soa-check",
                           "dnssec-validate",
                           "caa-lookup",
                           "txt-lookup",
                           "srv-lookup",
                           "cname-chain",
                           "wildcard-dns",
                           "dns-propagation",
                           "zone-transfer",
                           "mx-lookup",
                           "dkim",
                           "bimi",
                           "mta-sts",
                           "tls-rpt"}) {
    out.emplace_back(name, "good.test");
  }
  return out;
}

std::string body(std::string_view key, const std::string& input) {
  wire::Map m;
  m[std::string(key)] = wire::Value::Text(input);
  return wire::WriteObject(wire::Object::Of(std::move(m)));
}

class HostileTools : public ServiceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(HostileTools, EveryRunEndsInItsOwnReplyAndTheServiceStaysUp) {
  HostileServer hostile(GetParam().kind);
  const std::string at = "127.0.0.1:" + std::to_string(hostile.port());
  auto config = TestConfig();
  config.allowPrivate = true;               // the hostile server listens on 127.0.0.1
  config.limits.maxToolRunsPerPeer = 1000;  // every run at once, from one address
  config.allowIntrusiveTools = true;        // port-scan, zone-transfer and open-resolver too
  config.connectTimeout = std::chrono::milliseconds(300);
  config.toolBudgetCap = GetParam().budget;
  config.dnsTimeout = std::chrono::milliseconds(200);
  config.dnsTries = 1;
  config.tools.whoisServer = at;
  config.tools.rdapBootstrapUrl = "http://" + at + "/";
  config.tools.hstsPreloadUrl = "http://" + at + "/?domain={domain}";
  config.tools.ctSearchUrl = "http://" + at + "/?q={domain}";
  config.tools.smtpPort = static_cast<std::uint16_t>(hostile.port());
  // A UDP socket that reads nothing: every query to it goes unanswered.
  const int mute = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(mute, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(mute, reinterpret_cast<sockaddr*>(&a), &len);
  if (GetParam().silentResolver)
    config.dnsServer = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  Start(config);

  auto catalog = client_->LoadCatalog(Context::Background());
  ASSERT_TRUE(catalog) << catalog.error().message;
  std::map<std::string, bool> covered;
  for (const auto& tool : catalog->tools) {
    if (protocol::availability::IsLaunchable(tool.Availability)) covered[tool.ID] = false;
  }
  std::vector<std::pair<std::string, std::future<RawReply>>> runs;
  for (const auto& [id, input] : inputs(hostile.port())) {
    if (!covered.contains(id)) continue;
    covered[id] = true;
    const std::string path = "/api/v1/tools/" + id + "/run";
    const std::string sent = body(protocol::ParameterKey(id), input);
    runs.emplace_back(id + " " + input, std::async(std::launch::async, [this, path, sent] {
                        return Raw("POST", path, sent);
                      }));
  }
  for (const auto& [id, done] : covered) EXPECT_TRUE(done) << id << " has no input in this test";
  for (auto& [what, run] : runs) {
    const RawReply r = run.get();
    SCOPED_TRACE(what);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.status == 200 || r.status == 400 || r.status == 403) << r.status << " " << r.body;
  }
  const RawReply health = Raw("GET", "/api/v1/health");
  EXPECT_EQ(health.status, 200) << health.error;
  ::close(mute);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostileTools,
    ::testing::Values(Case{"Silent", Hostile::kSilent, std::chrono::milliseconds(1500)},
                      Case{"Trickle", Hostile::kTrickle, std::chrono::milliseconds(1500)},
                      Case{"Huge", Hostile::kHuge, std::chrono::milliseconds(1500)},
                      Case{"Reset", Hostile::kReset, std::chrono::milliseconds(1500)},
                      Case{"BudgetSpent", Hostile::kSilent, std::chrono::milliseconds(1)},
                      Case{"SilentResolver", Hostile::kSilent, std::chrono::milliseconds(1500),
                           true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace servicetest
