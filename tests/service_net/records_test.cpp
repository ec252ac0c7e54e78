// SPF, DMARC and MTA-STS records read from the local responder.
#include <gtest/gtest.h>

#include "service/net/records/dmarc.h"
#include "service/net/records/mta_sts.h"
#include "service/net/records/spf.h"
#include "support/dns_responder.h"
#include "support/test_env.h"

namespace {

using namespace service::net;

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + " | ";
  return out;
}

std::string txt(const std::string& name, const std::string& text) {
  return name + ". 60 IN TXT \"" + text + "\"";
}

struct SpfCase {
  const char* label;
  std::vector<std::string> zone;
  bool valid;
  int lookups;
  const char* error;    // a substring of some error, or ""
  const char* warning;  // a substring of some warning, or ""
};

class SpfTest : public ::testing::TestWithParam<SpfCase> {};

TEST_P(SpfTest, Evaluates) {
  const SpfCase& c = GetParam();
  testnet::DnsResponder dns(c.zone);
  const Env env = testnet::LocalEnv(dns.server());
  auto r = records::CheckSpf(env.resolver, "s.test");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->Valid(), c.valid) << joined(r->errors);
  EXPECT_EQ(r->lookups, c.lookups);
  if (*c.error) {
    EXPECT_NE(joined(r->errors).find(c.error), std::string::npos) << joined(r->errors);
  } else {
    EXPECT_TRUE(r->errors.empty()) << joined(r->errors);
  }
  if (*c.warning) {
    EXPECT_NE(joined(r->warnings).find(c.warning), std::string::npos) << joined(r->warnings);
  }
}

std::vector<std::string> includeChain(int n) {
  // s.test includes i1, i1 includes i2, ... : n include lookups in all.
  std::vector<std::string> z{txt("s.test", "v=spf1 include:i1.test -all")};
  for (int i = 1; i < n; ++i) {
    z.push_back(txt("i" + std::to_string(i) + ".test",
                    "v=spf1 include:i" + std::to_string(i + 1) + ".test -all"));
  }
  z.push_back(txt("i" + std::to_string(n) + ".test", "v=spf1 ip4:192.0.2.1 -all"));
  return z;
}

INSTANTIATE_TEST_SUITE_P(
    Records, SpfTest,
    ::testing::Values(
        SpfCase{
            "good",
            {txt("s.test", "v=spf1 a mx ip4:192.0.2.0/24 ip6:2001:db8::/32 include:o.test -all"),
             txt("o.test", "v=spf1 exists:%{i}.x.test ~all"), txt("s.test", "unrelated text")},
            true,
            4,
            "",
            ""},
        SpfCase{"none", {txt("s.test", "google-site-verification=abc")}, false, 0, "", ""},
        SpfCase{"two records",
                {txt("s.test", "v=spf1 -all"), txt("s.test", "v=spf1 mx -all")},
                false,
                0,
                "more than one SPF record",
                ""},
        SpfCase{"ten lookups is the limit", includeChain(10), true, 10, "", ""},
        SpfCase{"eleven is over it", includeChain(11), false, 11,
                "11 DNS lookups, more than the limit of 10", ""},
        SpfCase{"unknown term and bad networks",
                {txt("s.test", "v=spf1 ip4:192.0.2.300 ip6:zz:: ip4:192.0.2.0/33 foo:bar -all")},
                false,
                0,
                "unknown term \"foo:bar\"",
                ""},
        // Each invalid address on its own, so no other error stands in for it.
        SpfCase{"ip4 address out of range",
                {txt("s.test", "v=spf1 ip4:192.0.2.300 -all")},
                false,
                0,
                "\"ip4:192.0.2.300\" is not a valid ip4 network",
                ""},
        SpfCase{"ip6 address not hex",
                {txt("s.test", "v=spf1 ip6:zz:: -all")},
                false,
                0,
                "\"ip6:zz::\" is not a valid ip6 network",
                ""},
        SpfCase{"three void lookups",
                {txt("s.test", "v=spf1 a:nx1.test a:nx2.test mx:nx3.test -all")},
                false,
                3,
                "3 void DNS lookups (a:nx1.test, a:nx2.test, mx:nx3.test find nothing)",
                ""},
        SpfCase{"two void lookups are allowed; names with records are not void",
                {txt("s.test", "v=spf1 a:nx1.test a:nx2.test a:v6.test mx:mail.test -all"),
                 "v6.test. 60 IN AAAA 2001:db8::1", "mail.test. 60 IN MX 10 v6.test."},
                true,
                4,
                "",
                ""},
        // Names that exist without a TXT record are void lookups too (NODATA).
        SpfCase{"includes of names without TXT are void",
                {txt("s.test", "v=spf1 include:n1.test include:n2.test include:n3.test -all"),
                 "n1.test. 60 IN A 192.0.2.1", "n2.test. 60 IN A 192.0.2.2",
                 "n3.test. 60 IN A 192.0.2.3"},
                false,
                3,
                "3 void DNS lookups (include:n1.test, include:n2.test, include:n3.test",
                ""},
        SpfCase{"include without record",
                {txt("s.test", "v=spf1 include:gone.test -all")},
                false,
                1,
                "include:gone.test has no SPF record",
                ""},
        SpfCase{"include loop",
                {txt("s.test", "v=spf1 include:l.test -all"),
                 txt("l.test", "v=spf1 include:s.test -all")},
                false,
                2,
                "loops back to s.test",
                ""},
        SpfCase{"redirect counts and is followed",
                {txt("s.test", "v=spf1 redirect=r.test"), txt("r.test", "v=spf1 mx a -all")},
                true,
                3,
                "",
                ""},
        SpfCase{"redirect beside all is ignored",
                {txt("s.test", "v=spf1 -all redirect=gone.test")},
                true,
                0,
                "",
                ""},
        SpfCase{"plus all", {txt("s.test", "v=spf1 +all")}, true, 0, "", "\"+all\" lets any host"},
        SpfCase{"no all", {txt("s.test", "v=spf1 ip4:192.0.2.1")}, true, 0, "", "no \"all\""},
        SpfCase{"ptr and terms after all",
                {txt("s.test", "v=spf1 ptr -all mx")},
                true,
                2,
                "",
                "deprecated"}),
    [](const auto& info) {
      std::string n = info.param.label;
      for (char& ch : n) {
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

// A lookup of an a or mx term that fails is not a void lookup: the record is
// judged without it, with a warning that names it.
TEST(SpfLookups, AFailedLookupIsAWarningNotAVoid) {
  testnet::DnsResponder dns({txt("s.test", "v=spf1 a:broken.test mx:down.test -all")});
  dns.ServFail("broken.test");
  dns.ServFail("down.test");
  const Env env = testnet::LocalEnv(dns.server());
  auto r = records::CheckSpf(env.resolver, "s.test");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->Valid()) << joined(r->errors);
  EXPECT_TRUE(r->voidLookups.empty()) << joined(r->voidLookups);
  const std::string warnings = joined(r->warnings);
  EXPECT_NE(
      warnings.find("a:broken.test could not be looked up (DNS query broken.test A: SERVFAIL)"),
      std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("mx:down.test could not be looked up"), std::string::npos) << warnings;
}

// Includes nest as deep as the lookup limit: the record at the tenth level
// is still read, so its own lookups count.
TEST(SpfLookups, TheRecordAtTheDeepestIncludeIsStillRead) {
  std::vector<std::string> zone = includeChain(11);
  zone.back() = txt("i11.test", "v=spf1 a mx -all");
  testnet::DnsResponder dns(zone);
  const Env env = testnet::LocalEnv(dns.server());
  auto r = records::CheckSpf(env.resolver, "s.test");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->lookups, 13);
  EXPECT_EQ(r->includes.size(), 11u);
}

TEST(SpfSplitStrings, RecordSplitAcrossStringsIsJoined) {
  testnet::DnsResponder dns({"s.test. 60 IN TXT \"v=spf1 ip4:192.0.2.1 \" \"include:o.test -all\"",
                             txt("o.test", "v=spf1 -all")});
  auto r = records::CheckSpf(testnet::LocalEnv(dns.server()).resolver, "s.test");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->record, "v=spf1 ip4:192.0.2.1 include:o.test -all");
  EXPECT_TRUE(r->Valid());
  EXPECT_EQ(r->lookups, 1);
}

struct DmarcCase {
  const char* record;  // at _dmarc.d.test; nullptr for none
  bool valid;
  const char* policy;
  const char* error;
  const char* warning;
};

TEST(Dmarc, ReadsAndJudgesRecords) {
  const DmarcCase cases[] = {
      {"v=DMARC1; p=reject; sp=quarantine; adkim=s; aspf=r; pct=100; "
       "rua=mailto:a@d.test,mailto:b@x.test!10m; ruf=mailto:f@d.test",
       true, "reject", "", ""},
      {"v=DMARC1; p=none; rua=mailto:a@d.test", true, "none", "", "p=none only monitors"},
      {"v=DMARC1; p=quarantine; pct=20; rua=mailto:a@d.test", true, "quarantine", "", "pct=20"},
      {"v=DMARC1; p=reject", true, "reject", "", "no rua"},
      {"v=DMARC1; p=bogus", false, "bogus", "p=bogus is not none, quarantine or reject", ""},
      {"v=DMARC1; rua=mailto:a@d.test", false, "", "the p tag (policy) is missing", ""},
      {"v=DMARC1; p=reject; pct=150", false, "reject", "pct=150", ""},
      {"v=DMARC1; p=reject; adkim=x", false, "reject", "adkim=x is not r or s", ""},
      {"v=DMARC1; p=reject; rua=https://d.test/r", false, "reject", "is not a mailto: address", ""},
      {"p=reject; v=DMARC1", false, "", "", ""},  // does not start with v=DMARC1: no record at all
      {"v=DMARC1;p=reject;;garbage", false, "reject", "\"garbage\" is not a tag=value pair", ""},
      {nullptr, false, "", "", ""},
  };
  for (const DmarcCase& c : cases) {
    std::vector<std::string> zone{"d.test. 60 IN A 192.0.2.1"};
    if (c.record) zone.push_back(txt("_dmarc.d.test", c.record));
    testnet::DnsResponder dns(zone);
    const Env env = testnet::LocalEnv(dns.server());
    auto r = records::CheckDmarc(env.resolver, "d.test", env.publicSuffixList);
    ASSERT_TRUE(r) << r.error().message;
    const std::string label = c.record ? c.record : "(none)";
    EXPECT_EQ(r->Valid(), c.valid) << label << ": " << joined(r->errors);
    EXPECT_EQ(r->policy, c.policy) << label;
    if (*c.error) {
      EXPECT_NE(joined(r->errors).find(c.error), std::string::npos)
          << label << ": " << joined(r->errors);
    }
    if (*c.warning) {
      EXPECT_NE(joined(r->warnings).find(c.warning), std::string::npos)
          << label << ": " << joined(r->warnings);
    }
  }
}

TEST(Dmarc, ReportsAlignmentAddressesAndTwoRecords) {
  testnet::DnsResponder dns(
      {txt("_dmarc.d.test", "v=DMARC1; p=reject; adkim=s; rua=mailto:a@d.test,mailto:b@x.test!10m"),
       txt("_dmarc.two.test", "v=DMARC1; p=none"), txt("_dmarc.two.test", "v=DMARC1; p=reject")});
  const Env env = testnet::LocalEnv(dns.server());
  auto r = records::CheckDmarc(env.resolver, "d.test", env.publicSuffixList);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dkimAlignment, "strict");
  EXPECT_EQ(r->spfAlignment, "relaxed");
  EXPECT_EQ(r->subdomainPolicy, "reject");
  EXPECT_EQ(r->aggregate, (std::vector<std::string>{"a@d.test", "b@x.test"}));
  auto two = records::CheckDmarc(env.resolver, "two.test", env.publicSuffixList);
  ASSERT_TRUE(two);
  EXPECT_FALSE(two->Valid());
  EXPECT_EQ(two->records.size(), 2u);
}

// RFC 7489 6.6.3: a name without a record of its own takes that of its
// organizational domain, found with the Public Suffix List.
TEST(Dmarc, TakesTheOrganizationalDomainsRecord) {
  testnet::DnsResponder dns(
      {txt("_dmarc.org.test", "v=DMARC1; p=reject; sp=quarantine; rua=mailto:a@org.test"),
       txt("_dmarc.own.org.test", "v=DMARC1; p=none; rua=mailto:a@org.test"),
       txt("_dmarc.test", "v=DMARC1; p=reject")});
  const Env env = testnet::LocalEnv(dns.server());
  const struct {
    const char* domain;
    bool inherited;
    const char* name;  // where the record applied was looked for last
    const char* org;
    const char* applied;
  } cases[] = {
      {"a.b.org.test", true, "_dmarc.org.test", "org.test", "quarantine"},
      {"org.test", false, "_dmarc.org.test", "", "reject"},
      {"own.org.test", false, "_dmarc.own.org.test", "", "none"},
      // Its own organizational domain: the public suffix's record never applies.
      {"nothing.test", false, "_dmarc.nothing.test", "nothing.test", ""},
  };
  for (const auto& c : cases) {
    auto r = records::CheckDmarc(env.resolver, c.domain, env.publicSuffixList);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->inherited, c.inherited) << c.domain;
    EXPECT_EQ(r->name, c.name) << c.domain;
    EXPECT_EQ(r->organizationalDomain, c.org) << c.domain;
    EXPECT_EQ(r->AppliedPolicy(), c.applied) << c.domain;
  }
  auto lost = records::CheckDmarc(env.resolver, "a.b.org.test", "/nonexistent/list.dat");
  ASSERT_TRUE(lost);
  EXPECT_FALSE(lost->Found());
  EXPECT_NE(joined(lost->warnings).find("organizational domain is unknown"), std::string::npos)
      << joined(lost->warnings);
}

TEST(MtaStsPolicy, ParsesAndRejects) {
  const auto good = records::ParseStsPolicy(
      "version: STSv1\r\nmode: enforce\r\nmx: mx1.d.test\r\nmx: *.d.test\r\nmax_age: 604800\r\n");
  EXPECT_TRUE(good.errors.empty()) << joined(good.errors);
  EXPECT_EQ(good.mode, "enforce");
  EXPECT_EQ(good.mx, (std::vector<std::string>{"mx1.d.test", "*.d.test"}));
  EXPECT_EQ(good.maxAge, 604800);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"version: STSv2\nmode: enforce\nmx: a\nmax_age: 1\n", "version must be STSv1"},
      {"version: STSv1\nmode: strict\nmx: a\nmax_age: 1\n", "mode \"strict\""},
      {"version: STSv1\nmode: enforce\nmax_age: 1\n", "no mx line"},
      {"version: STSv1\nmode: enforce\nmx: a\n", "max_age is missing"},
      {"version: STSv1\nmode: enforce\nmx: a\nmax_age: soon\n", "max_age \"soon\""},
      {"<html>not a policy</html>", "is not a key: value line"},
  };
  for (const auto& c : bad) {
    const auto p = records::ParseStsPolicy(c.text);
    EXPECT_NE(joined(p.errors).find(c.error), std::string::npos)
        << c.text << " -> " << joined(p.errors);
  }
  EXPECT_TRUE(records::ParseStsPolicy("version: STSv1\nmode: none\nmax_age: 0\n").errors.empty());
}

TEST(MtaStsPolicy, MxPatternsMatchOneLabelWildcards) {
  const struct {
    const char* pattern;
    const char* host;
    bool match;
  } cases[] = {
      {"mx1.d.test", "MX1.d.test.", true}, {"mx1.d.test", "mx2.d.test", false},
      {"*.d.test", "mx1.d.test", true},    {"*.d.test", "a.b.d.test", false},
      {"*.d.test", "d.test", false},       {"*.d.test", ".d.test", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(records::StsMxMatches(c.pattern, c.host), c.match) << c.pattern << " vs " << c.host;
  }
}

}  // namespace
