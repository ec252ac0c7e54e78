// Every tool the catalog lets the operator launch takes its one input under
// the key the desktop's tool dialog sends for it, and under no other.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "protocol/parameter_key.h"
#include "protocol/words.h"
#include "service_fixture.h"
#include "support/tls_server.h"
#include "support/web_server.h"
#include "support/whois_responder.h"
#include "wire/writer.h"

namespace servicetest {
namespace {

using context::Context;

// {"key": "input"}
std::string body(std::string_view key, const std::string& input) {
  wire::Map m;
  m[std::string(key)] = wire::Value::Text(input);
  return wire::WriteObject(wire::Object::Of(std::move(m)));
}

TEST_F(ServiceTest, EveryLaunchableToolTakesTheKeyTheDesktopSends) {
  testnet::WebServer web;
  web.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  // The registries the reference tools ask: RDAP files on the web server, a WHOIS responder.
  const std::string rdap = web.url("127.0.0.1", "/rdap/");
  web.server().Get("/rdap/dns.json", [rdap](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"services":[[["test"],[")" + rdap + R"("]]]})", "application/json");
  });
  web.server().Get("/rdap/domain/good.test", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        R"({"ldhName":"good.test","events":[{"eventAction":"registration","eventDate":"2001-02-03T04:05:06Z"}]})",
        "application/rdap+json");
  });
  testnet::WhoisResponder whois([](const std::string& q) { return "Domain Name: " + q + "\n"; });
  testnet::TlsServer tls("tls.test", 30);
  auto config = TestConfig();
  config.allowPrivate = true;         // the web, TLS and WHOIS servers listen on 127.0.0.1
  config.allowIntrusiveTools = true;  // every tool launchable, the consent ones too
  config.tools.rdapBootstrapUrl = rdap;
  config.tools.whoisServer = whois.server();
  // dns-propagation compares the fixture responder with itself.
  dns_ = std::make_unique<testnet::DnsResponder>(testnet::AllZones());
  config.dnsServer = dns_->server();
  config.nsPort = dns_->port();
  config.tools.resolvers = {{dns_->server(), "the test's responder", "loopback"}};
  Start(config);
  const std::string webPort = std::to_string(web.port());
  const std::string dnsAt = "127.0.0.1:" + std::to_string(dns_->port());

  // An input each tool can use against the fixture zones and the servers above.
  const std::map<std::string, std::string> inputs{
      {"cidr", "10.0.0.0/8"},
      {"decimal-ip", "16909060"},
      {"url-deobfuscate", "hxxp://a[.]example/"},
      {"mac-oui", "00-0C-29-01-02-03"},
      {"bin-iin", "378282246310005"},
      {"mcc", "208"},
      {"dns-lookup", "good.test"},
      {"spf", "good.test"},
      {"dmarc", "good.test"},
      {"dnsbl", "192.0.2.99"},
      {"ssl-exam", "127.0.0.1:" + std::to_string(tls.port())},
      {"website-headers", web.url("127.0.0.1", "/")},
      {"http-redirects", web.url("127.0.0.1", "/")},
      {"hsts-preload", web.url("127.0.0.1", "/")},
      {"security-txt", web.url("127.0.0.1", "/")},
      {"cert-transparency", "127.0.0.1:" + std::to_string(tls.port())},
      {"http-versions", web.url("127.0.0.1", "/")},
      {"cookie-audit", web.url("127.0.0.1", "/")},
      {"cors-check", web.url("127.0.0.1", "/")},
      {"robots-txt", web.url("127.0.0.1", "/")},
      {"ping", "127.0.0.1"},
      {"traceroute", "127.0.0.1"},
      {"tcp-connect", "127.0.0.1:" + webPort},
      {"port-scan", "127.0.0.1 " + webPort},
      {"mtu-path", "127.0.0.1"},
      {"ipv6-readiness", "missing.test"},
      {"asn-lookup", "AS64500"},
      {"whois", "good.test"},
      {"rdap", "good.test"},
      {"domain-age", "good.test"},
      {"geoip", "192.0.2.99"},
      {"uribl", "good.test"},
      {"ip-reputation", "192.0.2.99"},
      {"phishing-check", "https://good.test/"},
      {"reverse-dns", "192.0.2.25"},
      {"dns-trace", "good.test"},
      {"ns-check", "good.test"},
      {"soa-check", "good.test"},
      {"dnssec-validate", "good.test"},
      {"caa-lookup", "good.test"},
      {"txt-lookup", "good.test"},
      {"srv-lookup", "good.test"},
      {"cname-chain", "good.test"},
      {"wildcard-dns", "good.test"},
      {"dns-propagation", "good.test"},
      {"zone-transfer", "good.test"},
      {"open-resolver", dnsAt},
      {"mx-lookup", "good.test"},
      {"dkim", "good.test"},
      {"bimi", "good.test"},
      {"mta-sts", "missing.test"},
      {"tls-rpt", "good.test"},
      {"smtp-banner", "127.0.0.1:1"},
      {"smtp-starttls", "127.0.0.1:1"},
      {"email-header", "From: someone@example.com"},
  };
  auto catalog = client_->LoadCatalog(Context::Background());
  ASSERT_TRUE(catalog) << catalog.error().message;
  std::size_t launchable = 0;
  for (const auto& tool : catalog->tools) {
    if (!protocol::availability::IsLaunchable(tool.Availability)) continue;
    ++launchable;
    SCOPED_TRACE(tool.ID);
    const auto input = inputs.find(tool.ID);
    ASSERT_NE(input, inputs.end()) << "a launchable tool without an input in this test";
    const std::string key(protocol::ParameterKey(tool.ID));

    auto run = client_->RunTool(Context::Background(), tool.ID, {{key, input->second}});
    EXPECT_TRUE(run) << run.error().message;

    const std::string other = key == "input" ? "value" : "input";
    const RawReply refused =
        Raw("POST", "/api/v1/tools/" + tool.ID + "/run", body(other, input->second));
    EXPECT_EQ(refused.status, 400) << refused.body;
    EXPECT_NE(ErrorOf(refused).find("missing \"" + key + "\""), std::string::npos)
        << ErrorOf(refused);
  }
  EXPECT_EQ(launchable, inputs.size());
}

}  // namespace
}  // namespace servicetest
