// The audit checks against the fixture domains: each check's status for a
// good, a broken and a bare setup, then the other statuses one fault at a time.
// Every check runs as a report runs it: the check of a report's list, made
// into its Result by reports::RunCheck.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <thread>

#include "service/net/checks/net_checks.h"
#include "service/net/checks/report_checks.h"
#include "service/net/dns/dnssec.h"
#include "service/reports/domain.h"
#include "service/reports/run_check.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "support/signed_zones.h"
#include "support/test_env.h"
#include "support/verdict_zones.h"
#include "support/web_server.h"
#include "wire/reader.h"

namespace {

using namespace service::net;

// Runs `check` on `domain` as the runner does.
engine::types::Result runOne(const service::reports::Check& check, std::string_view domain,
                             std::stop_token stop = {}) {
  auto name = service::reports::ParseDomain(domain);
  if (!name) throw std::invalid_argument(name.error().message);
  auto result = service::reports::RunCheck(check, *name, stop);
  if (!result) throw std::runtime_error(result.error().message);
  return *result;
}

// The network check `id` of a "full" report on `env`, run on `domain`.
engine::types::Result runCheck(const Env& env, std::string_view id, std::string_view domain,
                               std::stop_token stop = {}) {
  for (const auto& c : checks::ReportChecks(std::make_shared<const Env>(env), "full")) {
    if (c->ID() == id) return runOne(*c, domain, std::move(stop));
  }
  throw std::invalid_argument(std::string(id));
}

// Serves MTA-STS policies by Host header: domain -> (status, body).
class StsServer {
 public:
  std::map<std::string, std::pair<int, std::string>> policies;
  StsServer() {
    web.server().Get("/.well-known/mta-sts.txt",
                     [this](const httplib::Request& req, httplib::Response& res) {
                       std::string host = req.get_header_value("Host");
                       host = host.substr(0, host.find(':'));
                       auto it = policies.find(host.substr(std::string("mta-sts.").size()));
                       if (it == policies.end()) {
                         res.status = 404;
                         return;
                       }
                       res.status = it->second.first;
                       res.set_content(it->second.second, "text/plain");
                     });
  }
  void point(Env& env) {
    const int port = web.port();
    env.mtaStsPolicyUrl = [port](std::string_view d) {
      return "http://mta-sts." + std::string(d) + ":" + std::to_string(port) +
             "/.well-known/mta-sts.txt";
    };
  }
  testnet::WebServer web;
};

struct FixtureCase {
  const char* domain;
  const char* check;
  const char* status;
  const char* explains;  // a substring of the explanation
  // Asked through a resolver that does not validate; by default the
  // resolver validates (AD on the signed zones, SERVFAIL for the bogus ones).
  bool plain = false;
};

class FixtureChecks : public ::testing::TestWithParam<FixtureCase> {
 protected:
  static void SetUpTestSuite() {
    dns = new testnet::DnsResponder(testnet::AllZones());
    for (const char* zone : {"good.test", "wild.test", "nsec3.test"}) dns->Authenticate(zone);
    for (const std::string& zone : testnet::kBogusZones) dns->Bogus(zone);
    plainDns = new testnet::DnsResponder(testnet::AllZones());
    sts = new StsServer;
    sts->policies["good.test"] = {200, testnet::kGoodStsPolicy};
    sts->policies["broken.test"] = {200, testnet::kBrokenStsPolicy};
  }
  static void TearDownTestSuite() {
    delete sts;
    delete plainDns;
    delete dns;
  }
  static testnet::DnsResponder* dns;
  static testnet::DnsResponder* plainDns;
  static StsServer* sts;
};
testnet::DnsResponder* FixtureChecks::dns = nullptr;
testnet::DnsResponder* FixtureChecks::plainDns = nullptr;
StsServer* FixtureChecks::sts = nullptr;

TEST_P(FixtureChecks, GivesTheExpectedStatus) {
  const FixtureCase& c = GetParam();
  Env env = testnet::LocalEnv((c.plain ? plainDns : dns)->server());
  sts->point(env);
  const auto r = runCheck(env, c.check, c.domain);
  EXPECT_EQ(r.Status, c.status) << r.Explanation << "\n" << r.Evidence.bytes;
  EXPECT_NE(r.Explanation.find(c.explains), std::string::npos) << r.Explanation;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureChecks,
    ::testing::Values(
        FixtureCase{"good.test", "ns", "pass", "2 name servers, all answering"},
        FixtureCase{"good.test", "soa", "pass", "within the usual ranges"},
        FixtureCase{"good.test", "mx", "pass", "1 MX host, each with an address"},
        FixtureCase{"good.test", "spf", "pass", "ending in -all, with 2 of 10"},
        FixtureCase{"good.test", "mx-reverse-dns", "pass", "resolves back"},
        FixtureCase{"good.test", "dmarc", "pass", "p=reject"},
        FixtureCase{"good.test", "mta-sts", "pass", "enforce mode"},
        FixtureCase{"good.test", "tls-rpt", "pass", "mailto:tls@good.test"},
        FixtureCase{"good.test", "dnssec", "pass",
                    "chain of trust from the trust anchor (test) holds, and the 6 RRsets checked "
                    "validate; the resolver validated it too"},
        FixtureCase{"good.test", "caa", "pass", "name the CAs"},
        FixtureCase{"good.test", "ipv6", "pass", "all have AAAA"},
        FixtureCase{"good.test", "bimi", "pass", "SVG logo"},

        FixtureCase{"broken.test", "ns", "warn", "1 of 2 name servers do not answer"},
        FixtureCase{"broken.test", "soa", "warn", "retry is not shorter than refresh"},
        FixtureCase{"broken.test", "mx", "warn", "nowhere.broken.test has no address"},
        FixtureCase{"broken.test", "spf", "fail", "more than one SPF record"},
        FixtureCase{"broken.test", "mx-reverse-dns", "warn", "does not resolve back"},
        FixtureCase{"broken.test", "dmarc", "fail", "p=bogus"},
        FixtureCase{"broken.test", "mta-sts", "fail", "mx1.broken.test matches no mx line"},
        FixtureCase{"broken.test", "tls-rpt", "fail", "ftp://"},
        FixtureCase{"broken.test", "dnssec", "fail", "no RRSIG covers the DNSKEY set"},
        FixtureCase{"broken.test", "caa", "fail", "(tbs)"},
        FixtureCase{"broken.test", "ipv6", "warn", "Neither"},
        FixtureCase{"broken.test", "bimi", "fail", "https URL of an SVG"},

        FixtureCase{"missing.test", "ns", "warn", "Only one name server"},
        FixtureCase{"missing.test", "soa", "pass", ""},
        FixtureCase{"missing.test", "mx", "warn", "No MX records"},
        FixtureCase{"missing.test", "spf", "fail", "No SPF record"},
        FixtureCase{"missing.test", "mx-reverse-dns", "skip", "no mail hosts"},
        FixtureCase{"missing.test", "dmarc", "fail", "No DMARC record at _dmarc.missing.test"},
        FixtureCase{"missing.test", "mta-sts", "warn", "No MTA-STS record"},
        FixtureCase{"missing.test", "tls-rpt", "warn", "No TLS-RPT record"},
        FixtureCase{"missing.test", "dnssec", "warn", "not signed"},
        FixtureCase{"missing.test", "caa", "warn", "any certificate authority"},
        FixtureCase{"missing.test", "ipv6", "warn", "Neither"},
        FixtureCase{"missing.test", "bimi", "info", "No BIMI record"},

        FixtureCase{"absent.test", "ns", "fail", "does not exist"},
        FixtureCase{"absent.test", "soa", "fail", "NXDOMAIN"},

        // One mistake a zone (verdict_zones.h).
        FixtureCase{"expired.test", "dnssec", "fail",
                    "6 of the 6 RRsets checked do not validate, so validating resolvers answer "
                    "SERVFAIL for them: SOA at expired.test: its RRSIG (key "},
        FixtureCase{
            "expired.test", "dnssec", "fail",
            "expired on 2025-12-01 00:00:00 UTC (it was valid from 2025-11-01 00:00:00 UTC)", true},
        FixtureCase{"expired.test", "caa", "fail", "answered SERVFAIL: CAs must not issue"},
        FixtureCase{"expired.test", "ipv6", "warn", "DNS query expired.test AAAA: SERVFAIL"},
        FixtureCase{"expired.test", "mx", "fail", "SERVFAIL"},
        FixtureCase{"dsother.test", "dnssec", "fail",
                    "The DS records for dsother.test at test (key"},
        FixtureCase{"dsother.test", "dnssec", "fail", "match none of the zone's keys", true},
        FixtureCase{"www.wild.test", "dnssec", "pass", "www.wild.test is in the zone wild.test"},
        FixtureCase{"host.wild.test", "dnssec", "pass", "host.wild.test is in the zone wild.test"},
        FixtureCase{"host.wild.test", "dnssec", "pass", "the resolver used does not validate",
                    true},
        FixtureCase{"mx1.good.test", "dnssec", "pass", "mx1.good.test is in the zone good.test"},
        FixtureCase{"nsec3.test", "dnssec", "pass", "the 6 RRsets checked validate", true},
        FixtureCase{"voids.test", "spf", "fail",
                    "3 void DNS lookups (a:nx1.voids.test, a:nx2.voids.test, a:nx3.voids.test"},
        FixtureCase{"mxalias.test", "mx", "warn",
                    "mail.mxalias.test is an alias (CNAME for host.mxalias.test)"},
        FixtureCase{"www.aliases.test", "soa", "fail", "an alias (CNAME) for good.test"},
        FixtureCase{"www.aliases.test", "dnssec", "warn",
                    "in the zone aliases.test, so it is judged by that zone and its own CNAME "
                    "record. The zone aliases.test is not signed"},
        FixtureCase{"mail.dmarcorg.test", "dmarc", "pass",
                    "the record of its organizational domain dmarcorg.test at _dmarc.dmarcorg.test "
                    "applies. DMARC policy sp=reject"},
        FixtureCase{"shop.dmarcsp.test", "dmarc", "warn", "sp=none only monitors"},
        FixtureCase{"caaupper.test", "caa", "pass", "name the CAs"},
        FixtureCase{"nullmx.test", "mta-sts", "info", "accepts no mail (null MX)"},
        FixtureCase{"nullmx.test", "tls-rpt", "info", "accepts no mail (null MX)"},
        FixtureCase{"broken.test", "dnssec", "fail", "does not validate", true}),
    [](const auto& info) {
      std::string n = std::string(info.param.domain) + "_" + info.param.check +
                      (info.param.plain ? "_plain" : "");
      for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// One fault at a time, on a small zone of its own for x.test.
struct FaultCase {
  const char* label;
  std::vector<std::string> zone;
  const char* check;
  const char* status;
  const char* explains;
  std::pair<int, std::string> policy = {404, ""};  // what the MTA-STS URL serves
};

const char* kSoa = "x.test. 60 IN SOA ns.x.test. h.x.test. 1 7200 3600 1209600 3600";

class FaultChecks : public ::testing::TestWithParam<FaultCase> {};

// Whether the records hold the SOA of x.test (a signed case brings its own).
bool hasSoa(const std::vector<std::string>& zone) {
  for (const std::string& r : zone) {
    if (r.starts_with("x.test.") &&
        (r.find(" SOA ") != std::string::npos || r.find("\tSOA\t") != std::string::npos)) {
      return true;
    }
  }
  return false;
}

TEST_P(FaultChecks, GivesTheExpectedStatus) {
  const FaultCase& c = GetParam();
  std::vector<std::string> zone;
  if (!hasSoa(c.zone)) zone.push_back(kSoa);
  zone.insert(zone.end(), c.zone.begin(), c.zone.end());
  testnet::DnsResponder dns(zone);
  StsServer sts;
  sts.policies["x.test"] = c.policy;
  Env env = testnet::LocalEnv(dns.server());
  sts.point(env);
  const auto r = runCheck(env, c.check, "x.test");
  EXPECT_EQ(r.Status, c.status) << r.Explanation << "\n" << r.Evidence.bytes;
  EXPECT_NE(r.Explanation.find(c.explains), std::string::npos) << r.Explanation;
}

const char* kMx = "x.test. 60 IN MX 10 mx.x.test.";
const char* kMxA = "mx.x.test. 60 IN A 192.0.2.7";
const char* kSts = "_mta-sts.x.test. 60 IN TXT \"v=STSv1; id=abc\"";
const char* kStsHost = "mta-sts.x.test. 60 IN A 127.0.0.1";
// x.test signed as `signing` says, under the signed parent the fixtures'
// trust anchor names, with `unsigned` records added after signing.
std::vector<std::string> signedX(testnet::Signing signing,
                                 const std::vector<std::string>& unsignedRecords = {}) {
  auto all = testnet::SignZones({{"x.test",
                                  {kSoa, "x.test. 60 IN NS ns.x.test.",
                                   "ns.x.test. 60 IN A 127.0.0.1", "x.test. 60 IN A 192.0.2.9"},
                                  std::move(signing)}})
                 .All();
  all.insert(all.end(), unsignedRecords.begin(), unsignedRecords.end());
  return all;
}

const char* kBimi = "default._bimi.x.test. 60 IN TXT \"v=BIMI1; l=https://x.test/l.svg\"";

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultChecks,
    ::testing::Values(
        FaultCase{"null_mx", {"x.test. 60 IN MX 0 ."}, "mx", "info", "null MX"},
        FaultCase{"mx_without_addresses", {kMx}, "mx", "fail", "None of the MX hosts"},
        FaultCase{"no_ptr", {kMx, kMxA}, "mx-reverse-dns", "fail", "192.0.2.7 has no PTR"},
        FaultCase{
            "spf_neutral_all", {"x.test. 60 IN TXT \"v=spf1 mx ?all\""}, "spf", "warn", "?all"},
        FaultCase{"spf_plus_all", {"x.test. 60 IN TXT \"v=spf1 +all\""}, "spf", "fail", "+all"},
        FaultCase{"spf_over_limit",
                  {"x.test. 60 IN TXT \"v=spf1 a mx ptr exists:a.x.test a:b.x.test a:c.x.test "
                   "mx:d.x.test "
                   "mx:e.x.test a:f.x.test a:g.x.test a:h.x.test -all\""},
                  "spf",
                  "fail",
                  "11 DNS lookups"},
        FaultCase{"dmarc_monitoring",
                  {"_dmarc.x.test. 60 IN TXT \"v=DMARC1; p=none; rua=mailto:d@x.test\""},
                  "dmarc",
                  "warn",
                  "p=none"},
        FaultCase{"dmarc_partial",
                  {"_dmarc.x.test. 60 IN TXT \"v=DMARC1; p=reject; pct=50; rua=mailto:d@x.test\""},
                  "dmarc",
                  "warn",
                  "pct=50"},
        FaultCase{"dmarc_two",
                  {"_dmarc.x.test. 60 IN TXT \"v=DMARC1; p=reject\"",
                   "_dmarc.x.test. 60 IN TXT \"v=DMARC1; p=none\""},
                  "dmarc",
                  "fail",
                  "more than one"},
        FaultCase{"sts_policy_404", {kSts, kStsHost, kMx}, "mta-sts", "fail", "HTTP 404"},
        FaultCase{"sts_testing",
                  {kSts, kStsHost, kMx},
                  "mta-sts",
                  "warn",
                  "testing mode",
                  {200, "version: STSv1\nmode: testing\nmx: *.x.test\nmax_age: 86400\n"}},
        FaultCase{"sts_mode_none",
                  {kSts, kStsHost},
                  "mta-sts",
                  "warn",
                  "mode none",
                  {200, "version: STSv1\nmode: none\nmax_age: 86400\n"}},
        FaultCase{"sts_invalid_policy",
                  {kSts, kStsHost},
                  "mta-sts",
                  "fail",
                  "invalid",
                  {200, "<html>oops</html>"}},
        FaultCase{"sts_bad_id",
                  {"_mta-sts.x.test. 60 IN TXT \"v=STSv1; id=not-alnum!\""},
                  "mta-sts",
                  "fail",
                  "id of 1 to 32"},
        // The policy host resolves to a private address: refused, never fetched.
        FaultCase{"sts_private_host",
                  {kSts, "mta-sts.x.test. 60 IN A 192.168.1.1"},
                  "mta-sts",
                  "fail",
                  "egress refused: mta-sts.x.test resolves to 192.168.1.1 (private)",
                  {200, "version: STSv1\nmode: enforce\nmx: mx.x.test\nmax_age: 86400\n"}},
        FaultCase{"tls_rpt_no_rua",
                  {"_smtp._tls.x.test. 60 IN TXT \"v=TLSRPTv1\""},
                  "tls-rpt",
                  "fail",
                  "no rua"},
        FaultCase{"tls_rpt_https",
                  {"_smtp._tls.x.test. 60 IN TXT \"v=TLSRPTv1; rua=https://r.x.test/v1\""},
                  "tls-rpt",
                  "pass",
                  ""},
        FaultCase{"dnssec_resolver_not_validating", signedX({}), "dnssec", "pass",
                  "the resolver used does not validate"},
        FaultCase{"dnssec_no_ds", signedX({.withDs = false}), "dnssec", "warn",
                  "the parent has no DS record for it"},
        FaultCase{"dnssec_ds_of_other_key", signedX({.dsOfOtherKey = true}), "dnssec", "fail",
                  "match none of the zone's keys"},
        // A DS of a private algorithm (253) the validator cannot use: the
        // zone counts as unsigned, as a validating resolver treats it.
        FaultCase{"dnssec_ds_of_unusable_algorithm", signedX({.dsAlgorithm = 253}), "dnssec",
                  "warn", "does not implement"},
        FaultCase{"dnssec_expired_key_signature",
                  signedX({.keyInception = "20251101000000", .keyExpiration = "20251201000000"}),
                  "dnssec", "fail", "does not validate with the key its DS at test names"},
        FaultCase{"dnssec_key_signature_not_yet_valid",
                  signedX({.keyInception = "20301101000000", .keyExpiration = "20301201000000"}),
                  "dnssec", "fail", "is not valid before 2030-11-01 00:00:00 UTC"},
        FaultCase{"dnssec_forged_key_signature", signedX({.foreignKeySignature = true}), "dnssec",
                  "fail", "is by no key it was checked against"},
        FaultCase{"dnssec_rrsets_not_yet_valid",
                  signedX({.inception = "20301101000000", .expiration = "20301201000000"}),
                  "dnssec", "fail", "SOA at x.test: its RRSIG"},
        FaultCase{"dnssec_unsigned_rrset", signedX({}, {"x.test. 60 IN AAAA 2001:db8::9"}),
                  "dnssec", "fail", "AAAA at x.test: it has no RRSIG"},
        FaultCase{"caa_inherited_from_parent",
                  {"sub.x.test. 60 IN A 192.0.2.1", "x.test. 60 IN CAA 0 issue \"ca.example\""},
                  "caa",
                  "pass",
                  ""},
        FaultCase{"caa_iodef_only",
                  {"x.test. 60 IN CAA 0 iodef \"mailto:s@x.test\""},
                  "caa",
                  "warn",
                  "none says which CA"},
        FaultCase{"ipv6_partial",
                  {"x.test. 60 IN AAAA 2001:db8::1", kMx, kMxA},
                  "ipv6",
                  "warn",
                  "mx.x.test"},
        FaultCase{"bimi_without_enforcing_dmarc",
                  {kBimi, "_dmarc.x.test. 60 IN TXT \"v=DMARC1; p=none\""},
                  "bimi",
                  "warn",
                  "quarantine or reject"},
        FaultCase{"bimi_declined",
                  {"default._bimi.x.test. 60 IN TXT \"v=BIMI1; l=\""},
                  "bimi",
                  "info",
                  "declines"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CheckFaults, CaaIsInheritedFromTheParent) {
  testnet::DnsResponder dns(
      {kSoa, "sub.x.test. 60 IN A 192.0.2.1", "x.test. 60 IN CAA 0 issue \"ca.example\""});
  const auto r = runCheck(testnet::LocalEnv(dns.server()), "caa", "sub.x.test");
  EXPECT_EQ(r.Status, "pass");
  EXPECT_NE(r.Explanation.find("inherited from x.test"), std::string::npos) << r.Explanation;
}

// The chain of trust starts only at a configured anchor that covers the zone.
TEST(CheckFaults, DnssecNeedsATrustAnchorThatCoversTheZone) {
  testnet::DnsResponder dns(signedX({}));
  const struct {
    std::vector<std::string> anchors;
    std::string file;
    const char* explains;
  } cases[] = {
      {{"example. 3600 IN DS 20326 8 2 "
        "E06D44B80B8F1D39A95C0B0D7C65D08458E880409BBC683457104237C7F8EC8D"},
       "",
       "No configured trust anchor covers x.test"},
      {{}, "/nonexistent/root.ds", "No DNSSEC trust anchor could be read"},
      // An anchor the zone's keys do not match: the setting, not the zone, is at fault.
      {{"test. 3600 IN DS 4711 13 2 "
        "0000000000000000000000000000000000000000000000000000000000000000"},
       "",
       "is the configured trust anchor (key tags 4711), which may be out of date"},
  };
  for (const auto& c : cases) {
    Env env = testnet::LocalEnv(dns.server());
    env.trustAnchors = c.anchors;
    env.tools.trustAnchorFile = c.file;
    const auto r = runCheck(env, "dnssec", "x.test");
    EXPECT_EQ(r.Status, "warn") << r.Explanation;
    EXPECT_NE(r.Explanation.find(c.explains), std::string::npos) << r.Explanation;
  }
}

// The evidence shows what was judged: each step of the chain with its DS
// and key facts, and each RRset with its signatures.
TEST(CheckResult, DnssecEvidenceShowsTheChainAndEveryRRset) {
  testnet::DnsResponder dns(testnet::AllZones());
  const auto r = runCheck(testnet::LocalEnv(dns.server()), "dnssec", "good.test");
  ASSERT_EQ(r.Status, "pass") << r.Explanation;
  wire::Object ev;
  ASSERT_TRUE(wire::ReadPayload(r.Evidence.bytes, ev)) << r.Evidence.bytes;
  const auto& chain = ev.members->at("chain").asMap();
  EXPECT_EQ(chain.at("anchor").asText(), "test");
  const auto& steps = chain.at("steps").asList();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].asMap().at("zone").asText(), "test");
  EXPECT_TRUE(steps[0].asMap().at("anchored").asBool());
  const auto& child = steps[1].asMap();
  EXPECT_EQ(child.at("zone").asText(), "good.test");
  EXPECT_EQ(child.at("parent").asText(), "test");
  EXPECT_EQ(child.at("ds").asList().size(), 1u);
  EXPECT_EQ(child.at("named_key_tags").asList().size(), 1u);
  EXPECT_EQ(child.at("ds_check").asMap().at("signatures").asList()[0].asMap().at("signer").asText(),
            "test");
  std::vector<std::string> judged;
  for (const auto& rr : ev.members->at("rrsets").asList()) {
    const auto& m = rr.asMap();
    judged.push_back(m.at("type").asText() + " " + m.at("security").asText());
    EXPECT_EQ(m.at("signatures").asList()[0].asMap().at("result").asText(), "valid");
  }
  EXPECT_EQ(judged, (std::vector<std::string>{"SOA secure", "NS secure", "A secure", "AAAA secure",
                                              "MX secure", "TXT secure"}));
}

// Each RRset the evidence judges says whether it is a proof of absence, and
// carries that proof: x.test has no AAAA, MX or TXT.
TEST(CheckResult, DnssecEvidenceMarksEachDenial) {
  testnet::DnsResponder dns(signedX({}));
  const auto r = runCheck(testnet::LocalEnv(dns.server()), "dnssec", "x.test");
  ASSERT_EQ(r.Status, "pass") << r.Explanation;
  wire::Object ev;
  ASSERT_TRUE(wire::ReadPayload(r.Evidence.bytes, ev)) << r.Evidence.bytes;
  std::map<std::string, bool> denial;
  for (const auto& rr : ev.members->at("rrsets").asList()) {
    const auto& m = rr.asMap();
    const bool denied = m.contains("denial") && m.at("denial").asBool();
    denial[m.at("type").asText()] = denied;
    EXPECT_EQ(m.contains("proof") && !m.at("proof").asList().empty(), denied)
        << m.at("type").asText();
  }
  EXPECT_EQ(denial, (std::map<std::string, bool>{{"SOA", false},
                                                 {"NS", false},
                                                 {"A", false},
                                                 {"AAAA", true},
                                                 {"MX", true},
                                                 {"TXT", true}}));
}

// A correctly signed NSEC proves the absence of the names it covers, and of
// no other: x.test's NSEC from x.test to ns.x.test denies a.x.test, not z.x.test.
TEST(DnssecDenial, ASignedNsecThatDoesNotCoverTheNameIsNoProof) {
  testnet::DnsResponder dns(signedX({}));
  const Env env = testnet::LocalEnv(dns.server());
  const auto keys = env.resolver.Query("x.test", "DNSKEY", {.dnssec = true});
  const auto absent = env.resolver.Query("a.x.test", "A", {.dnssec = true});
  ASSERT_TRUE(keys && absent);
  ASSERT_TRUE(absent->NxDomain()) << absent->rcodeText;
  std::vector<dns::Record> dnskeys;
  for (const dns::Record& k : keys->answer) {
    if (k.type == "DNSKEY") dnskeys.push_back(k);
  }
  ASSERT_FALSE(dnskeys.empty());
  const std::time_t now = std::time(nullptr);
  const auto covered = dns::VerifyDenial("a.x.test", "A", *absent, dnskeys, now);
  EXPECT_EQ(covered.security, dns::Security::kSecure) << covered.problem;
  const auto other = dns::VerifyDenial("z.x.test", "A", *absent, dnskeys, now);
  EXPECT_EQ(other.security, dns::Security::kBogus);
  EXPECT_NE(other.problem.find("does not deny it"), std::string::npos) << other.problem;
}

// A lookup answered SERVFAIL says nothing about the records: never "none".
TEST(CheckFaults, ServfailIsNeverReadAsNoRecords) {
  const struct {
    const char* servfail;  // the name answered SERVFAIL
    const char* check;
    const char* status;
    const char* explains;
  } cases[] = {
      {"x.test", "caa", "fail", "answered SERVFAIL: CAs must not issue"},
      {"mx.x.test", "ipv6", "warn", "AAAA records of mx.x.test could not be looked up"},
      {"mx.x.test", "mx", "fail", "no MX host could be looked up (DNS query mx.x.test"},
      {"7.2.0.192.in-addr.arpa", "mx-reverse-dns", "warn",
       "PTR record of 192.0.2.7 (answered SERVFAIL) could not be looked up"},
      {"x.test", "mta-sts", "warn", "whether the MTA-STS policy covers every MX host is not known"},
      {"_dmarc.x.test", "bimi", "warn", "The DMARC record the BIMI logo depends on could not be"},
  };
  for (const auto& c : cases) {
    testnet::DnsResponder dns(
        {kSoa, kMx, kMxA, "x.test. 60 IN AAAA 2001:db8::1", kSts, kStsHost, kBimi});
    dns.ServFail(c.servfail);
    StsServer sts;
    sts.policies["x.test"] = {200, "version: STSv1\nmode: enforce\nmx: mx.x.test\nmax_age: 1\n"};
    Env env = testnet::LocalEnv(dns.server());
    sts.point(env);
    const auto r = runCheck(env, c.check, "x.test");
    EXPECT_EQ(r.Status, c.status) << c.check << ": " << r.Explanation;
    EXPECT_NE(r.Explanation.find(c.explains), std::string::npos) << r.Explanation;
  }
}

TEST(CheckFaults, DnssecServfailIsAFailure) {
  testnet::DnsResponder dns({kSoa});
  dns.ServFail("x.test");
  const auto r = runCheck(testnet::LocalEnv(dns.server()), "dnssec", "x.test");
  EXPECT_EQ(r.Status, "fail") << r.Explanation;
}

TEST(CheckFaults, SilentServerMakesChecksSayTheyCouldNotLook) {
  testnet::DnsResponder dns({kSoa});
  for (const char* n : {"x.test", "_dmarc.x.test"}) dns.Drop(n);
  const Env env = testnet::LocalEnv(dns.server(), testnet::kSilenceTimeout);
  const std::pair<const char*, const char*> cases[] = {
      {"ns", "fail"}, {"mx", "fail"}, {"spf", "warn"}, {"dmarc", "warn"}, {"ipv6", "warn"}};
  for (const auto& [id, status] : cases) {
    const auto r = runCheck(env, id, "x.test");
    EXPECT_EQ(r.Status, status) << id;
    EXPECT_NE(r.Explanation.find("could not be looked up: DNS query"), std::string::npos)
        << r.Explanation;
  }
}

TEST(CheckResult, CarriesVantageEvidenceAndTimes) {
  testnet::DnsResponder dns(testnet::GoodZone());
  const Env env = testnet::LocalEnv(dns.server());
  const auto r = runCheck(env, "mx", "good.test");
  EXPECT_EQ(r.ID, "mx");
  EXPECT_EQ(r.Category, "mail");
  EXPECT_EQ(r.Vantage, "dns " + dns.server());
  EXPECT_EQ(r.Provenance, "velmora-service");
  EXPECT_FALSE(r.ObservedAt.IsZero());
  EXPECT_GE(r.DurationMs, 0);
  wire::Object ev;
  ASSERT_TRUE(wire::ReadPayload(r.Evidence.bytes, ev)) << r.Evidence.bytes;
  const auto& mx = ev.members->at("mx").asList();
  ASSERT_EQ(mx.size(), 1u);
  EXPECT_EQ(mx[0].asMap().at("host").asText(), "mx1.good.test");

  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(runCheck(env, "ns", "good.test", stop.get_token()).Status, "skip");
}

TEST(CheckProfiles, HistoricModernAndFull) {
  auto ids = [](std::string_view profile) {
    std::vector<std::string> out;
    for (const auto* c : checks::ProfileChecks(profile)) out.emplace_back(c->id);
    return out;
  };
  const std::vector<std::string> historic{"ns", "soa", "mx", "spf", "mx-reverse-dns"};
  const std::vector<std::string> modern{"dmarc", "mta-sts", "tls-rpt", "dnssec",
                                        "caa",   "ipv6",    "bimi"};
  EXPECT_EQ(ids("historic"), historic);
  EXPECT_EQ(ids("modern"), modern);
  std::vector<std::string> full = historic;
  full.insert(full.end(), modern.begin(), modern.end());
  EXPECT_EQ(ids("full"), full);
  EXPECT_TRUE(ids("Full").empty());
}

TEST(ReportChecks, AdaptTheChecksForTheRunner) {
  testnet::DnsResponder dns(testnet::GoodZone());
  auto env = std::make_shared<const Env>(testnet::LocalEnv(dns.server()));
  const auto list = checks::ReportChecks(env, "historic");
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[2]->ID(), "mx");
  EXPECT_EQ(list[2]->Category(), "mail");
  EXPECT_EQ(list[2]->Vantage(), "dns " + dns.server());
  auto name = service::reports::ParseDomain("Good.Test");
  ASSERT_TRUE(name) << name.error().message;
  const auto outcome = list[2]->Run(*name, {});
  EXPECT_EQ(outcome.status, "pass") << outcome.explanation;
  EXPECT_TRUE(outcome.evidence.contains("mx"));
}

}  // namespace

namespace {

// One Env serves every report worker at once: the whole "full" profile from
// four threads must give the same results as from one.
TEST(CheckConcurrency, SharedEnvServesParallelAudits) {
  testnet::DnsResponder dns(testnet::AllZones());
  dns.Authenticate("good.test");
  StsServer sts;
  sts.policies["good.test"] = {200, testnet::kGoodStsPolicy};
  Env env = testnet::LocalEnv(dns.server());
  sts.point(env);
  const auto shared = std::make_shared<const Env>(env);
  const std::size_t perReport = checks::ProfileChecks("full").size();
  std::vector<std::vector<std::string>> statuses(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < statuses.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        // One list per report, as the service makes them.
        for (const auto& c : checks::ReportChecks(shared, "full"))
          statuses[t].push_back(runOne(*c, "good.test").Status);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& s : statuses) {
    ASSERT_EQ(s.size(), perReport * 3);
    for (const auto& st : s) EXPECT_EQ(st, "pass");
  }
}

}  // namespace
