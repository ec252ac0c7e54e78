// The six network tools against the local responder, web and TLS servers.
#include <gtest/gtest.h>

#include "service/net/egress/policy.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/registry.h"
#include "service/tools/web/web_tools.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "support/test_env.h"
#include "support/tls_server.h"
#include "support/web_server.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using tools::Find;

const wire::Value& at(const wire::Map& m, const std::string& key) {
  static const wire::Value kNull;
  auto it = m.find(key);
  return it == m.end() ? kNull : it->second;
}
const wire::Value& at(const wire::Value& v, const std::string& key) { return at(v.asMap(), key); }

std::vector<std::string> texts(const wire::Value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.asList()) out.push_back(e.asText());
  return out;
}

class ToolsTest : public ::testing::Test {
 protected:
  static std::vector<std::string> zone() {
    auto z = testnet::AllZones();
    for (const char* r :
         {"2.0.0.127.bl.test. 60 IN A 127.0.0.2",
          "2.0.0.127.bl.test. 60 IN TXT \"listed for testing\"",
          "2.0.0.127.refusing.test. 60 IN A 127.255.255.254", "tls.test. 60 IN A 127.0.0.1",
          "web.test. 60 IN A 127.0.0.1", "bl.test. 60 IN SOA ns. h. 1 1 1 1 1",
          "xn--bcher-kva.test. 60 IN A 192.0.2.90"}) {
      z.push_back(r);
    }
    return z;
  }
  testnet::DnsResponder dns_{zone()};
  Env env_ = testnet::LocalEnv(dns_.server());
};

TEST_F(ToolsTest, RegistryNamesEachToolWithTheDialogsKey) {
  const std::pair<const char*, const char*> expected[] = {
      {"dns-lookup", "domain"}, {"spf", "domain"},      {"dmarc", "domain"},
      {"dnsbl", "ip"},          {"ssl-exam", "target"}, {"website-headers", "target"}};
  ASSERT_GE(tools::All().size(), std::size(expected));
  for (const auto& [id, key] : expected) {
    ASSERT_NE(Find(id), nullptr) << id;
    EXPECT_EQ(Find(id)->key, key);
  }
  ASSERT_NE(Find("cidr"), nullptr);
  EXPECT_NE(Find("cidr")->local, nullptr);
  EXPECT_EQ(Find("cidr")->run, nullptr);
  EXPECT_EQ(Find("nosuch"), nullptr);
}

TEST_F(ToolsTest, DomainToolsRefuseInputThatIsNoDomainName) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "a domain name is required"},
      {"a..b", "has an empty label"},
      {"192.0.2.1", "is an IP address"},
      {"exa mple.test", "holds a character"},
      {"b\xfc"
       "cher.test",
       "is not a name DNS can hold"},  // Latin-1, not UTF-8
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.test", "longer than 63"},
  };
  for (const char* id : {"dns-lookup", "spf", "dmarc"}) {
    for (const auto& [input, msg] : cases) {
      auto r = Find(id)->run(env_, input);
      ASSERT_FALSE(r) << id << " " << input;
      EXPECT_TRUE(r.error().message.starts_with(std::string(id) + ": ")) << r.error().message;
      EXPECT_NE(r.error().message.find(msg), std::string::npos) << r.error().message;
    }
  }
}

// A single tool takes an IDN as a report does: by its A-labels.
TEST_F(ToolsTest, DomainToolsLookUpAnIdnByItsALabels) {
  for (const char* input : {"bücher.test", "Bücher.Test."}) {
    auto r = tools::DnsLookup(env_, input);
    ASSERT_TRUE(r) << input << ": " << r.error().message;
    EXPECT_EQ(at(*r, "domain").asText(), "xn--bcher-kva.test");
    EXPECT_EQ(at(at(at(*r, "records"), "A").asList()[0], "value").asText(), "192.0.2.90");
  }
  auto spf = tools::Spf(env_, "bücher.test");
  ASSERT_TRUE(spf) << spf.error().message;
  EXPECT_EQ(at(*spf, "domain").asText(), "xn--bcher-kva.test");
}

TEST_F(ToolsTest, DnsLookupGivesEveryTypeWithFields) {
  auto r = tools::DnsLookup(env_, " Good.Test. ");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(at(*r, "domain").asText(), "good.test");
  EXPECT_EQ(at(*r, "resolver").asText(), "dns " + dns_.server());
  const auto& rec = at(*r, "records");
  EXPECT_EQ(at(at(rec, "A").asList()[0], "value").asText(), "192.0.2.10");
  EXPECT_EQ(at(at(rec, "A").asList()[0], "ttl").asNumber(), 300);
  EXPECT_EQ(at(at(rec, "AAAA").asList()[0], "value").asText(), "2001:db8::10");
  EXPECT_EQ(at(at(rec, "MX").asList()[0], "exchange").asText(), "mx1.good.test");
  EXPECT_EQ(at(at(rec, "MX").asList()[0], "preference").asNumber(), 10);
  EXPECT_EQ(at(rec, "NS").asList().size(), 2u);
  EXPECT_EQ(at(at(rec, "SOA").asList()[0], "serial").asNumber(), 2026122101);
  EXPECT_EQ(at(at(rec, "CAA").asList()[0], "value").asText(), "ca.example");
  EXPECT_EQ(at(at(rec, "TXT").asList()[0], "value").asText(),
            "v=spf1 mx include:_spf.good.test -all");
  EXPECT_TRUE(at(rec, "CNAME").asList().empty());
  EXPECT_EQ(at(at(*r, "rcode"), "A").asText(), "NOERROR");

  auto nx = tools::DnsLookup(env_, "absent.test");
  ASSERT_TRUE(nx);
  EXPECT_EQ(at(at(*nx, "rcode"), "A").asText(), "NXDOMAIN");
}

TEST_F(ToolsTest, DnsLookupFailsWhenTheServerIsSilent) {
  dns_.Drop("absent.test");
  auto r =
      tools::DnsLookup(testnet::LocalEnv(dns_.server(), testnet::kSilenceTimeout), "absent.test");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().message.starts_with("dns-lookup: DNS query absent.test "))
      << r.error().message;
}

TEST_F(ToolsTest, SpfAndDmarcReplies) {
  auto good = tools::Spf(env_, "good.test");
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_TRUE(at(*good, "valid").asBool());
  EXPECT_EQ(at(*good, "lookup_count").asNumber(), 2);
  EXPECT_EQ(at(*good, "lookup_limit").asNumber(), 10);
  EXPECT_EQ(at(*good, "all").asText(), "-all");
  EXPECT_EQ(at(at(*good, "terms").asList()[1], "name").asText(), "include");
  EXPECT_EQ(texts(at(*good, "includes")), std::vector<std::string>{"_spf.good.test"});

  auto broken = tools::Spf(env_, "broken.test");
  ASSERT_TRUE(broken);
  EXPECT_FALSE(at(*broken, "valid").asBool());
  EXPECT_EQ(at(*broken, "records").asList().size(), 2u);

  auto missing = tools::Spf(env_, "missing.test");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(at(*missing, "found").asBool());

  auto dmarc = tools::Dmarc(env_, "good.test");
  ASSERT_TRUE(dmarc) << dmarc.error().message;
  EXPECT_EQ(at(*dmarc, "policy").asText(), "reject");
  EXPECT_EQ(at(at(*dmarc, "alignment"), "dkim").asText(), "strict");
  EXPECT_EQ(texts(at(*dmarc, "aggregate_reports")), std::vector<std::string>{"dmarc@good.test"});
  auto bad = tools::Dmarc(env_, "broken.test");
  ASSERT_TRUE(bad);
  EXPECT_FALSE(at(*bad, "valid").asBool());
  EXPECT_EQ(texts(at(*bad, "errors"))[0], "p=bogus is not none, quarantine or reject");
}

TEST_F(ToolsTest, DnsblListedCleanAndRefused) {
  auto listed = tools::Dnsbl(env_, "127.0.0.2");
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_TRUE(at(*listed, "listed").asBool());
  const auto& results = at(*listed, "results").asList();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(at(results[0], "query").asText(), "2.0.0.127.bl.test");
  EXPECT_EQ(at(results[0], "status").asText(), "listed");
  EXPECT_EQ(texts(at(results[0], "reasons")), std::vector<std::string>{"listed for testing"});
  // 127.255.255.x is the list refusing the query, not a listing.
  EXPECT_EQ(at(results[1], "status").asText(), "error");
  EXPECT_EQ(at(*listed, "listed_count").asNumber(), 1);

  auto clean = tools::Dnsbl(env_, "192.0.2.99");
  ASSERT_TRUE(clean);
  EXPECT_FALSE(at(*clean, "listed").asBool());
  EXPECT_EQ(at(at(*clean, "results").asList()[0], "status").asText(), "clean");

  for (const char* bad : {"", "::1", "192.0.2", "192.0.2.256", "host.test"}) {
    auto r = tools::Dnsbl(env_, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().message.find("is not an IPv4 address"), std::string::npos);
  }
}

TEST_F(ToolsTest, SslExamReportsTheHandshakeAndCertificate) {
  testnet::TlsServer tls("tls.test", 30);
  for (const std::string& target : {"tls.test:" + std::to_string(tls.port()),
                                    "https://tls.test:" + std::to_string(tls.port()) + "/path"}) {
    auto r = tools::SslExam(env_, target);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(at(*r, "address").asText(), "127.0.0.1");
    EXPECT_EQ(at(*r, "protocol").asText(), "TLSv1.3");
    EXPECT_FALSE(at(*r, "cipher").asText().empty());
    EXPECT_FALSE(at(*r, "verified").asBool());  // self-signed
    EXPECT_EQ(at(*r, "verify_result").asText(), "self-signed certificate");
    EXPECT_TRUE(at(*r, "name_matches").asBool());
    const auto& cert = at(*r, "certificate");
    EXPECT_EQ(at(cert, "subject").asText(), "CN=tls.test");
    EXPECT_EQ(texts(at(cert, "names")), std::vector<std::string>{"tls.test"});
    const double days = at(*r, "days_left").asNumber();
    EXPECT_TRUE(days == 29 || days == 30) << days;
    EXPECT_EQ(at(*r, "chain").asList().size(), 1u);
  }
  // Another name for the same server does not match the certificate.
  auto z = zone();
  z.push_back("other.test. 60 IN A 127.0.0.1");
  testnet::DnsResponder otherDns(z);
  auto other = tools::SslExam(testnet::LocalEnv(otherDns.server()),
                              "other.test:" + std::to_string(tls.port()));
  ASSERT_TRUE(other) << other.error().message;
  EXPECT_FALSE(at(*other, "name_matches").asBool());
}

TEST_F(ToolsTest, SslExamErrors) {
  testnet::TlsServer tls("tls.test", 30);
  egress::Policy strict;
  Env prod = env_;
  prod.egress = strict;
  auto refused = tools::SslExam(prod, "tls.test:" + std::to_string(tls.port()));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(egress::IsRefusal(refused.error())) << refused.error().message;
  EXPECT_TRUE(refused.error().message.starts_with(
      "ssl-exam: egress refused: tls.test resolves to 127.0.0.1"));

  testnet::WebServer plain;  // speaks HTTP, not TLS
  // A failed handshake is the finding, not an error of the run.
  auto noTls = tools::SslExam(env_, "tls.test:" + std::to_string(plain.port()));
  ASSERT_TRUE(noTls) << noTls.error().message;
  EXPECT_EQ(at(*noTls, "status").asText(), "fail");
  EXPECT_EQ(at(*noTls, "step").asText(), "TLS handshake");
  EXPECT_TRUE(at(*noTls, "error").asText().starts_with("ssl-exam: tls.test port "))
      << at(*noTls, "error").asText();

  for (const char* bad : {"", "tls.test:0", "tls.test:99999", "tls.test:", "[::1"}) {
    EXPECT_FALSE(tools::SslExam(env_, bad)) << bad;
  }
}

TEST_F(ToolsTest, WebsiteHeadersRatesSecurityHeaders) {
  testnet::WebServer web;
  web.server().Get(
      "/", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/home"); });
  web.server().Get("/home", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "unsafe-url");
    res.set_header("Strict-Transport-Security", "max-age=31536000");  // ignored over http
    res.set_content("<html></html>", "text/html");
  });
  auto r = tools::WebsiteHeaders(env_, web.url("web.test", "/"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(at(*r, "status").asNumber(), 200);
  EXPECT_EQ(at(*r, "status_line").asText(), "HTTP/1.1 200 OK");
  EXPECT_EQ(at(*r, "final_url").asText(), web.url("web.test", "/home"));
  EXPECT_EQ(at(*r, "redirects").asList().size(), 2u);
  EXPECT_EQ(at(at(*r, "headers"), "x-content-type-options").asText(), "nosniff");
  std::map<std::string, std::string> rating;
  for (const auto& h : at(*r, "security_headers").asList())
    rating[at(h, "name").asText()] = at(h, "rating").asText();
  EXPECT_EQ(rating, (std::map<std::string, std::string>{{"content-security-policy", "weak"},
                                                        {"permissions-policy", "missing"},
                                                        {"referrer-policy", "weak"},
                                                        {"strict-transport-security", "missing"},
                                                        {"x-content-type-options", "good"},
                                                        {"x-frame-options", "good"}}));
  EXPECT_EQ(at(*r, "security_score").asText(), "2/6");

  Env prod = env_;
  prod.egress = egress::Policy{};
  auto refused = tools::WebsiteHeaders(prod, web.url("web.test", "/"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(egress::IsRefusal(refused.error()));
  EXPECT_FALSE(tools::WebsiteHeaders(env_, "  "));
}

}  // namespace
