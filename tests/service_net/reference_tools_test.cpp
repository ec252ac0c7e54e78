// The reference and reputation tools against a local DNS responder, WHOIS
// responders and an RDAP fixture, and the country database on disk.
#include "service/tools/reference/reference_tools.h"

#include <gtest/gtest.h>

#include <chrono>

#include "service/tools/dates.h"
#include "support/dns_responder.h"
#include "support/reply_access.h"
#include "support/test_env.h"
#include "support/web_server.h"
#include "support/whois_responder.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using testnet::At;
using testnet::TextsOf;
using testnet::WhoisResponder;

std::string daysAgo(int days) {
  return tools::FormatDate(tools::NowSeconds() - static_cast<std::int64_t>(days) * 86400);
}

std::string rdapDomain(const std::string& name, const std::string& registered) {
  return R"({"objectClassName":"domain","handle":"D1","ldhName":")" + name +
         R"(","status":["client transfer prohibited"],"events":[{"eventAction":"registration","eventDate":")" +
         registered +
         R"("},{"eventAction":"expiration","eventDate":"2099-01-01T00:00:00Z"}],"nameservers":[{"ldhName":"NS1.GOOD.TEST"}],"entities":[{"roles":["registrar"],"vcardArray":["vcard",[["version",{},"text","4.0"],["fn",{},"text","Example Registrar"]]]}]})";
}

class ReferenceToolsTest : public ::testing::Test {
 protected:
  ReferenceToolsTest() {
    env_.tools.whoisServer = iana_.server();
    env_.tools.asnZone = "asn.test";
    env_.tools.rdapBootstrapUrl = rdap_.url("127.0.0.1", "/boot/");
    env_.tools.domainLists = {"dbl.spamhaus.test", "multi.uribl.com.test", "refuse.test"};
    env_.tools.addressLists = {"zen.spamhaus.test", "bl.test"};
    const std::string base = rdap_.url("127.0.0.1", "/rdap/");
    auto& s = rdap_.server();
    s.Get("/boot/dns.json", [base](const auto&, auto& res) {
      res.set_content(R"({"version":"1.0","services":[[["test"],[")" + base + R"("]]]})",
                      "application/json");
    });
    s.Get("/boot/ipv4.json", [base](const auto&, auto& res) {
      res.set_content(R"({"services":[[["192.0.2.0/24"],[")" + base + R"("]]]})",
                      "application/json");
    });
    s.Get("/rdap/domain/good.test", [](const auto&, auto& res) {
      res.set_content(rdapDomain("GOOD.TEST", "2001-02-03T04:05:06Z"), "application/rdap+json");
    });
    s.Get("/rdap/domain/new.test", [](const auto&, auto& res) {
      res.set_content(rdapDomain("NEW.TEST", daysAgo(5)), "application/rdap+json");
    });
    s.Get("/rdap/ip/192.0.2.1", [](const auto&, auto& res) {
      res.set_content(
          R"({"objectClassName":"ip network","handle":"NET-192-0-2-0","startAddress":"192.0.2.0","endAddress":"192.0.2.255","name":"TEST-NET-1","country":"ZZ","cidr0_cidrs":[{"v4prefix":"192.0.2.0","length":24}]})",
          "application/rdap+json");
    });
  }

  testnet::DnsResponder dns_{{
      "whois.nic.test. 60 IN A 127.0.0.1",
      "whois.registrar.test. 60 IN A 127.0.0.1",
      "good.test. 60 IN A 192.0.2.1",
      "1.2.0.192.origin.asn.test. 60 IN TXT \"64500 64501 | 192.0.2.0/24 | ZZ | test | "
      "2020-01-01\"",
      "as64500.asn.test. 60 IN TXT \"64500 | ZZ | test | 2020-01-01 | EXAMPLE-NET - Example "
      "Networks\"",
      "asn.test. 60 IN SOA ns. h. 1 1 1 1 1",
      "phish.test.dbl.spamhaus.test. 60 IN A 127.0.1.4",
      "phish.test.dbl.spamhaus.test. 60 IN TXT \"https://example.test/phish\"",
      "phish.test.multi.uribl.com.test. 60 IN A 127.0.0.6",
      "phish.test.refuse.test. 60 IN A 127.255.255.254",
      "good.test.refuse.test. 60 IN A 127.255.255.254",
      "5.2.0.192.zen.spamhaus.test. 60 IN A 127.0.0.4",
      "dbl.spamhaus.test. 60 IN SOA ns. h. 1 1 1 1 1",
  }};
  Env env_ = testnet::LocalEnv(dns_.server());
  testnet::WebServer rdap_;
  WhoisResponder registrar_{[](const std::string& q) -> std::string {
    return "Domain Name: " + q +
           "\r\nRegistrar: Example Registrar\r\nCreation Date: 2001-02-03T04:05:06Z\r\n"
           "Registry Expiry Date: 2099-01-01T00:00:00Z\r\n"
           "Domain Status: clientTransferProhibited "
           "https://icann.org/epp#clientTransferProhibited\r\n"
           "Name Server: NS1.GOOD.TEST\r\nName Server: ns2.good.test\r\n";
  }};
  WhoisResponder registry_{[this](const std::string& q) -> std::string {
    if (q == "nomatch.test")
      return "No match for \"NOMATCH.TEST\".\r\n>>> Last update of whois database: "
             "2027-01-04T00:00:00Z <<<\r\n";
    return "Domain Name: " + q +
           "\nRegistrar WHOIS Server: whois.registrar.test:" + std::to_string(registrar_.port()) +
           "\nCreation Date: 2001-02-03T04:05:06Z\n";
  }};
  WhoisResponder iana_{[this](const std::string& q) -> std::string {
    if (q == "silent.test") return WhoisResponder::kSilent;
    if (q == "192.0.2.1")
      return "inetnum: 192.0.2.0 - 192.0.2.255\nnetname: TEST-NET-1\ncountry: ZZ\n";
    return "% IANA WHOIS server\nrefer:        whois.nic.test:" + std::to_string(registry_.port()) +
           "\n\ndomain:       TEST\ncreated:      1999-01-01\nchanged:      2020-01-01\n";
  }};
};

TEST_F(ReferenceToolsTest, WhoisFollowsReferralsAndParsesTheRecord) {
  auto r = tools::Whois(env_, " https://Good.Test/path ");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(At(*r, "query").asText(), "good.test");
  EXPECT_EQ(At(*r, "referrals").asNumber(), 2);
  const auto& servers = At(*r, "servers").asList();
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(At(servers[2], "server").asText(),
            "whois.registrar.test:" + std::to_string(registrar_.port()));
  const auto& f = At(*r, "fields");
  EXPECT_EQ(At(f, "registrar").asText(), "Example Registrar");
  EXPECT_EQ(At(f, "created").asText(), "2001-02-03T04:05:06Z");
  EXPECT_EQ(At(f, "expires").asText(), "2099-01-01T00:00:00Z");
  EXPECT_EQ(TextsOf(At(f, "status")), std::vector<std::string>{"clientTransferProhibited"});
  EXPECT_EQ(TextsOf(At(f, "name_servers")),
            (std::vector<std::string>{"ns1.good.test", "ns2.good.test"}));
  EXPECT_NE(At(*r, "raw").asText().find("Registrar: Example Registrar"), std::string::npos);

  auto ip = tools::Whois(env_, "192.0.2.1");
  ASSERT_TRUE(ip) << ip.error().message;
  EXPECT_EQ(At(At(*ip, "fields"), "network_name").asText(), "TEST-NET-1");
  EXPECT_EQ(At(*ip, "referrals").asNumber(), 0);
}

// The registry knows no such name: the dates of IANA's record of the TLD are
// not the name's, so it has no age, and an unregistered name is a warning sign.
TEST_F(ReferenceToolsTest, AnUnregisteredNameTakesNoDateFromTheTldRecord) {
  auto w = tools::Whois(env_, "nomatch.test");
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_FALSE(At(*w, "registered").asBool());
  EXPECT_FALSE(At(*w, "fields").asMap().contains("created"));
  EXPECT_FALSE(At(*w, "fields").asMap().contains("updated"));
  EXPECT_TRUE(At(*w, "verdict").asText().starts_with("not registered"))
      << At(*w, "verdict").asText();
  auto registered = tools::Whois(env_, "good.test");
  ASSERT_TRUE(registered);
  EXPECT_TRUE(At(*registered, "registered").asBool());

  auto age = tools::DomainAge(env_, "nomatch.test");
  ASSERT_TRUE(age) << age.error().message;
  EXPECT_FALSE(At(*age, "registered").asBool());
  EXPECT_FALSE(age->contains("age_days"));
  EXPECT_TRUE(At(*age, "verdict").asText().starts_with("not registered"))
      << At(*age, "verdict").asText();

  auto phish = tools::PhishingCheck(env_, "https://nomatch.test/login");
  ASSERT_TRUE(phish) << phish.error().message;
  EXPECT_EQ(TextsOf(At(*phish, "signals_found")), std::vector<std::string>{"fresh_domain"});
}

TEST_F(ReferenceToolsTest, WhoisStopsAtTheReferralLimitAndOnSilence) {
  // Every server refers to the next: the chain ends after three referrals.
  std::vector<std::unique_ptr<WhoisResponder>> hops;
  hops.push_back(std::make_unique<WhoisResponder>(
      [](const std::string&) { return std::string("no referral\n"); }));
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t next = hops.back()->port();
    hops.push_back(std::make_unique<WhoisResponder>(
        [next](const std::string&) { return "refer: 127.0.0.1:" + std::to_string(next) + "\n"; }));
  }
  env_.tools.whoisServer = hops.back()->server();
  auto r = tools::Whois(env_, "good.test");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(At(*r, "servers").asList().size(), 4u);
  EXPECT_NE(At(*r, "stopped").asText().find("more than 3 referrals"), std::string::npos);
  EXPECT_EQ(hops.front()->queries(), 0);

  env_.tools.whoisServer = iana_.server();
  env_.connectTimeout = testnet::kSilenceTimeout;
  // A server that never answers is the finding: the step, why, how long.
  auto silent = tools::Whois(env_, "silent.test");
  ASSERT_TRUE(silent) << silent.error().message;
  EXPECT_EQ(At(*silent, "status").asText(), "fail");
  EXPECT_EQ(At(*silent, "step").asText(), "whois");
  EXPECT_NE(At(*silent, "error").asText().find("the answer stalled"), std::string::npos)
      << At(*silent, "error").asText();
  EXPECT_GE(At(*silent, "elapsed_ms").asNumber(), 200);
}

TEST_F(ReferenceToolsTest, RdapFindsTheServiceAndReducesTheAnswer) {
  auto d = tools::Rdap(env_, "good.test");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_TRUE(At(*d, "found").asBool());
  const auto& rec = At(*d, "record");
  EXPECT_EQ(At(rec, "ldhName").asText(), "GOOD.TEST");
  EXPECT_EQ(At(At(rec, "events"), "registration").asText(), "2001-02-03T04:05:06Z");
  EXPECT_EQ(At(At(rec, "entities"), "registrar").asText(), "Example Registrar");
  EXPECT_EQ(TextsOf(At(rec, "name_servers")), std::vector<std::string>{"ns1.good.test"});

  auto ip = tools::Rdap(env_, "192.0.2.1");
  ASSERT_TRUE(ip) << ip.error().message;
  EXPECT_EQ(TextsOf(At(At(*ip, "record"), "cidrs")), std::vector<std::string>{"192.0.2.0/24"});

  auto unknown = tools::Rdap(env_, "absent.test");
  ASSERT_TRUE(unknown) << unknown.error().message;
  EXPECT_FALSE(At(*unknown, "found").asBool());

  auto uncovered = tools::Rdap(env_, "example.org");
  ASSERT_TRUE(uncovered) << uncovered.error().message;
  EXPECT_EQ(At(*uncovered, "step").asText(), "rdap");
  EXPECT_NE(At(*uncovered, "error").asText().find("no RDAP service is listed for example.org"),
            std::string::npos);
}

TEST_F(ReferenceToolsTest, DomainAgeFromRdapAndFromWhoisWhenRdapHasNothing) {
  struct Case {
    const char* input;
    const char* source;
    const char* verdictStart;
  };
  const Case cases[] = {
      {"www.good.test", "rdap", ""},  // asked about the registered domain
      {"new.test", "rdap", "newly registered: 5 days old"},
      {"other.test", "whois", ""},  // RDAP answers 404
  };
  for (const Case& c : cases) {
    auto r = tools::DomainAge(env_, c.input);
    ASSERT_TRUE(r) << c.input << ": " << r.error().message;
    EXPECT_EQ(At(*r, "source").asText(), c.source) << c.input;
    EXPECT_TRUE(At(*r, "verdict").asText().starts_with(c.verdictStart))
        << At(*r, "verdict").asText();
  }
  auto old = tools::DomainAge(env_, "good.test");
  ASSERT_TRUE(old);
  EXPECT_EQ(At(*old, "created").asText(), "2001-02-03T04:05:06Z");
  EXPECT_GT(At(*old, "age_days").asNumber(), 9000);
}

TEST_F(ReferenceToolsTest, AsnLookupByAddressNameAndNumber) {
  auto byAddress = tools::AsnLookup(env_, "192.0.2.1");
  ASSERT_TRUE(byAddress) << byAddress.error().message;
  EXPECT_EQ(TextsOf(At(*byAddress, "origin_as")), (std::vector<std::string>{"64500", "64501"}));
  EXPECT_EQ(At(*byAddress, "prefix").asText(), "192.0.2.0/24");
  EXPECT_EQ(At(At(*byAddress, "as").asList()[0], "name").asText(),
            "EXAMPLE-NET - Example Networks");
  // Both origins are named: two ASes announcing one prefix is a finding.
  EXPECT_EQ(At(*byAddress, "verdict").asText(),
            "192.0.2.1 is announced by AS64500 (EXAMPLE-NET - Example Networks) and AS64501 in "
            "192.0.2.0/24 (2 origin ASes at once)");

  auto byName = tools::AsnLookup(env_, "good.test");
  ASSERT_TRUE(byName) << byName.error().message;
  EXPECT_EQ(At(*byName, "address").asText(), "192.0.2.1");

  auto byNumber = tools::AsnLookup(env_, "as64500");
  ASSERT_TRUE(byNumber) << byNumber.error().message;
  EXPECT_EQ(At(At(*byNumber, "as"), "country").asText(), "ZZ");

  auto unannounced = tools::AsnLookup(env_, "198.51.100.7");
  ASSERT_TRUE(unannounced);
  EXPECT_FALSE(At(*unannounced, "announced").asBool());
}

TEST_F(ReferenceToolsTest, GeoIpNamesTheCountryAndTheDatabase) {
  auto r = tools::GeoIp(env_, "8.8.8.8");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(At(*r, "country_code").asText(), "US");
  EXPECT_EQ(At(At(*r, "database"), "file").asText(), "/usr/share/GeoIP/GeoIP.dat");
  EXPECT_EQ(At(At(*r, "database"), "date").asText().size(), 10u);  // YYYY-MM-DD
  auto v6 = tools::GeoIp(env_, "2001:4860:4860::8888");
  ASSERT_TRUE(v6) << v6.error().message;
  EXPECT_EQ(At(*v6, "country_code").asText(), "US");
  auto reserved = tools::GeoIp(env_, "10.0.0.1");
  ASSERT_TRUE(reserved);
  EXPECT_FALSE(At(*reserved, "found").asBool());
  env_.tools.geoipDir = "/nonexistent";
  auto missing = tools::GeoIp(env_, "8.8.8.8");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("/nonexistent/GeoIP.dat cannot be read"),
            std::string::npos);
}

TEST_F(ReferenceToolsTest, UriblAndIpReputationDecodeEachAnswer) {
  auto listed = tools::Uribl(env_, "https://www.phish.test/login");
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(At(*listed, "domain").asText(), "phish.test");
  const auto& results = At(*listed, "results").asList();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(TextsOf(At(results[0], "meaning")), std::vector<std::string>{"phishing domain"});
  EXPECT_EQ(TextsOf(At(results[0], "reasons")),
            std::vector<std::string>{"https://example.test/phish"});
  EXPECT_EQ(TextsOf(At(results[1], "meaning")),
            (std::vector<std::string>{"URIBL black: spam domain", "URIBL grey: bulk mail"}));
  EXPECT_EQ(At(results[2], "status").asText(), "refused");
  EXPECT_EQ(At(*listed, "listed_count").asNumber(), 2);

  auto clean = tools::Uribl(env_, "good.test");
  ASSERT_TRUE(clean);
  EXPECT_FALSE(At(*clean, "listed").asBool());
  EXPECT_EQ(At(At(*clean, "results").asList()[0], "status").asText(), "not listed");

  auto ip = tools::IpReputation(env_, "192.0.2.5");
  ASSERT_TRUE(ip) << ip.error().message;
  const auto& ipResults = At(*ip, "results").asList();
  EXPECT_EQ(At(ipResults[0], "query").asText(), "5.2.0.192.zen.spamhaus.test");
  EXPECT_EQ(TextsOf(At(ipResults[0], "meaning")),
            std::vector<std::string>{"XBL: exploited or infected host"});
  EXPECT_EQ(At(ipResults[1], "status").asText(), "not listed");
  auto v6 = tools::IpReputation(env_, "2001:db8::1");
  ASSERT_TRUE(v6) << v6.error().message;
  EXPECT_TRUE(At(At(*v6, "results").asList()[0], "query").asText().starts_with("1.0.0.0.0.0."));
}

TEST_F(ReferenceToolsTest, PhishingCheckListsEachSignal) {
  struct Case {
    const char* url;
    std::vector<std::string> signals;
    const char* verdict;
  };
  const Case cases[] = {
      {"https://good.test/", {}, "no warning sign found"},
      {"http://192.0.2.1/login", {"ip_address_host", "no_tls"}, "suspicious"},
      {"http://3232235777/", {"ip_address_host", "no_tls"}, "suspicious"},
      {"http://0xc0.0250.0x1.1/", {"ip_address_host", "no_tls"}, "suspicious"},
      {"https://1234.test/", {}, "no warning sign found"},  // a name, not a number
      {"https://paypal.com@good.test/", {"userinfo"}, "suspicious"},
      {"https://p\xd0\xb0ypal.test/",  // a Cyrillic a
       {"international_name", "mixed_scripts", "lookalike_name"},
       "likely phishing"},
      {"https://login.secure.account.verify.good.test/",
       {"long_subdomain_chain", "credential_words"},
       "suspicious"},
      {"https://new.test/", {"fresh_domain"}, "suspicious"},
      {"https://phish.test/", {"block_lists"}, "likely phishing"},
      // A trusted name in the subdomains of somebody else's domain.
      {"https://paypal.com.secure-login.test/", {"brand_in_subdomain"}, "suspicious"},
      {"https://paypal.other.test/", {"brand_in_subdomain"}, "suspicious"},
  };
  for (const Case& c : cases) {
    auto r = tools::PhishingCheck(env_, c.url);
    ASSERT_TRUE(r) << c.url << ": " << r.error().message;
    EXPECT_EQ(TextsOf(At(*r, "signals_found")), c.signals) << c.url;
    EXPECT_EQ(At(*r, "verdict").asText(), c.verdict) << c.url;
    const std::string_view v(c.verdict);
    EXPECT_EQ(At(*r, "status").asText(), v == "likely phishing" ? "fail"
                                         : v == "suspicious"    ? "warn"
                                                                : "pass")
        << c.url;
  }
  auto numeric = tools::PhishingCheck(env_, "http://3232235777/");
  ASSERT_TRUE(numeric);
  EXPECT_EQ(At(*numeric, "host").asText(), "192.168.1.1");
  auto look = tools::PhishingCheck(env_, "https://p\xd0\xb0ypal.test/");
  ASSERT_TRUE(look);
  for (const auto& e : At(*look, "evidence").asList()) {
    if (At(e, "signal").asText() == "lookalike_name") {
      EXPECT_NE(At(e, "detail").asText().find("\"paypal\""), std::string::npos);
    }
  }
}

}  // namespace
