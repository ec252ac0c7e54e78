// The DNS tools against a tree of DNS servers on loopback: each on a good,
// a broken and a missing setup, then what each shows in detail.
#include "service/tools/dns/dns_tools.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "service/tools/mail/mail_tools.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/registry.h"
#include "service/tools/web/web_tools.h"
#include "support/dns_responder.h"
#include "support/dns_tree.h"
#include "support/expect_reply.h"
#include "support/reply_access.h"
#include "support/test_env.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using testnet::At;
using testnet::TextsOf;

class DnsToolsTest : public ::testing::Test {
 protected:
  wire::Map run(const char* id, const std::string& input) {
    auto r = tools::Find(id)->run(env_, input);
    EXPECT_TRUE(r) << id << " \"" << input << "\": " << r.error().message;
    return r ? *r : wire::Map{};
  }
  testnet::DnsTree tree_;
  Env env_ = tree_.Env();
};

// The text of a member; empty when it is missing or holds no text.
std::string textOf(const wire::Value& v) {
  return v.kind() == wire::Value::Kind::kText ? v.asText() : "";
}

struct Case {
  const char* id;
  const char* input;
  const char* status;   // the reply's "status"; empty for a tool that gives none
  const char* verdict;  // a part of its "verdict"
};

TEST_F(DnsToolsTest, EachToolOnAGoodABrokenAndAMissingSetup) {
  tree_.primary().AllowTransfer("dual.test");
  tree_.primary().Bogus("expired.test");  // as a validating resolver sees it
  const Case cases[] = {
      {"reverse-dns", "192.0.2.25", "", "is mx1.good.test, which resolves back to it"},
      {"reverse-dns", "2001:db8::25", "", "forward-confirmed"},
      {"reverse-dns", " 192.0.2.26 ", "",
       "points to mail.elsewhere.test, which does not resolve back"},
      {"reverse-dns", "192.0.2.30", "", "has no PTR record (NXDOMAIN"},
      {"dns-trace", "www.dual.test", "",
       "1 record from ns1.dual.test (127.0.0.1), after 2 referrals"},
      {"dns-trace", "lame.test", "", "no server of lame.test gave an answer"},
      {"dns-trace", "missing.test.", "", "does not exist: NXDOMAIN from ns.nic.test (127.0.0.20)"},
      {"ns-check", "dual.test", "pass", "2 name servers in 2 networks answer for dual.test"},
      {"ns-check", "split.test", "warn", "the parent and the zone list different name servers"},
      {"ns-check", "missing.test", "warn", "the parent zone test does not delegate missing.test"},
      {"soa-check", "dual.test", "pass", "hand out serial 2026010101, with timers as advised"},
      {"soa-check", "split.test", "warn", "the servers hand out 2 serials (1 to 2)"},
      {"soa-check", "nothing.test", "fail", "nothing.test does not exist"},
      {"dnssec-validate", "good.test", "pass", "its chain of trust from the trust anchor (test)"},
      {"dnssec-validate", "expired.test", "fail", "expired"},
      {"dnssec-validate", "missing.test", "warn", "is not signed"},
      {"caa-lookup", "good.test", "pass", "name the CAs that may issue"},
      {"caa-lookup", "x.y.good.test", "pass", "(inherited from good.test)"},
      {"caa-lookup", "broken.test", "fail", "critical has a tag CAs do not know"},
      {"caa-lookup", "missing.test", "warn", "No CAA records"},
      {"txt-lookup", "multi.good.test", "",
       "3 TXT records at multi.good.test: 1 SPF, 1 other, 1 site verification"},
      {"txt-lookup", "missing.test", "", "has no TXT records"},
      {"txt-lookup", "nothing.test", "", "does not exist (NXDOMAIN)"},
      {"srv-lookup", "_sip._tcp.good.test", "", "_sip._tcp.good.test is published"},
      {"srv-lookup", "good.test", "",
       "2 services published under good.test, the first _sip._tcp.good.test; 1 service declined"},
      {"srv-lookup", "missing.test", "", "None of the 16 common services"},
      {"cname-chain", "www.good.test", "pass",
       "2 hops from www.good.test to good.test, with 2 addresses"},
      {"cname-chain", "loop1.broken.test", "fail", "comes back to loop1.broken.test after 2 hops"},
      {"cname-chain", "old.broken.test", "fail", "ends at gone.missing.test, which does not exist"},
      {"cname-chain", "good.test", "pass", "is not an alias"},
      {"wildcard-dns", "wild.test", "warn", "answers for names that do not exist (2 of 2"},
      {"wildcard-dns", "good.test", "pass", "No wildcard"},
      {"zone-transfer", "dual.test", "fail", "1 server address of dual.test hand the whole zone"},
      {"zone-transfer", "split.test", "pass",
       "None of the 2 server addresses asked hands out split.test"},
      {"zone-transfer", "inside.test", "warn", "their addresses are internal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.input + "\"");
    testnet::ExpectReply(tools::Find(c.id)->run(env_, c.input), c.status, c.verdict);
  }
}

// A zone whose every answer is SERVFAIL says nothing about its names: each
// DNS tool says it could not look, never that nothing is there. A name that
// is an alias for another zone's apex has no zone to check.
TEST_F(DnsToolsTest, WhatATargetsFailureAndItsFaultsRead) {
  tree_.primary().ServFailZone("down.test");
  const Case cases[] = {
      {"cname-chain", "www.down.test", "fail", "www.down.test could not be looked up"},
      {"wildcard-dns", "down.test", "fail", "could not be looked up"},
      {"srv-lookup", "down.test", "fail",
       "The SRV records of the 16 common services under down.test could not be looked up"},
      {"srv-lookup", "_sip._tcp.down.test", "fail", "could not be looked up: DNS query"},
      {"txt-lookup", "down.test", "fail", "The TXT records of down.test could not be looked up"},
      {"reverse-dns", "192.0.2.40", "", "has no PTR record"},
      {"ns-check", "down.test", "fail", "The zone of down.test could not be looked up"},
      {"soa-check", "down.test", "fail", "The zone of down.test could not be looked up"},
      {"srv-lookup", "_nothing._tcp.good.test", "info",
       "_nothing._tcp.good.test has no SRV records (NXDOMAIN)"},
      {"srv-lookup", "_sip._tcp.good.test", "pass", "_sip._tcp.good.test is published."},
      {"srv-lookup", "_xmpp-client._tcp.broken.test", "warn",
       "noaddr.broken.test has no address (A or AAAA)"},
      {"srv-lookup", "_imaps._tcp.broken.test", "warn",
       "www.good.test is an alias (CNAME) for web.good.test; an SRV target must be the name "
       "itself (RFC 2782)"},
      {"dnssec-validate", "nothere.good.test", "pass", "a securely proven negative answer"},
      {"dnssec-validate", "nothere.nsec3.test", "pass", "its NSEC3 records deny the name"},
      {"ns-check", "shop.good.test", "fail", "it is an alias (CNAME) for dual.test"},
      {"soa-check", "shop.good.test", "fail", "it is an alias (CNAME) for dual.test"},
      {"reverse-dns", "192.0.2.27", "",
       "is second.good.test (and 1 other name), which resolves "
       "back to it: forward-confirmed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.input + "\"");
    testnet::ExpectReply(tools::Find(c.id)->run(env_, c.input), c.status, c.verdict);
  }
  const wire::Map failed = run("cname-chain", "down.test");
  EXPECT_EQ(textOf(At(failed, "step")), "lookup");
  EXPECT_EQ(textOf(At(failed, "error")), "DNS query down.test CNAME: SERVFAIL");
  EXPECT_EQ(At(failed, "elapsed_ms").kind(), wire::Value::Kind::kNumber);
  EXPECT_TRUE(At(run("reverse-dns", "192.0.2.27"), "forward_confirmed").asBool());
  // Every signature expired: every RRset is named, and the answer is not secure.
  const wire::Map expired = run("dnssec-validate", "expired.test");
  EXPECT_NE(At(expired, "verdict").asText().find("6 of the 6 RRsets checked do not validate"),
            std::string::npos)
      << At(expired, "verdict").asText();
  EXPECT_EQ(textOf(At(expired, "security")), "bogus");
  const wire::Map stale = run("dnssec-validate", "stale.test");
  EXPECT_EQ(At(stale, "status").asText(), "fail");
  EXPECT_EQ(At(stale, "security").asText(), "bogus");
}

TEST_F(DnsToolsTest, TraceNamesEveryReferralWithTheServerAskedAndItsTime) {
  const wire::Map r = run("dns-trace", "www.dual.test A");
  const auto& steps = At(r, "steps").asList();
  ASSERT_EQ(steps.size(), 3u);
  const std::pair<const char*, const char*> path[] = {
      {".", "127.0.0.30"}, {"test", "127.0.0.20"}, {"dual.test", "127.0.0.1"}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(At(steps[i], "zone").asText(), path[i].first);
    EXPECT_EQ(At(steps[i], "address").asText(), path[i].second);
    EXPECT_EQ(At(steps[i], "time_ms").kind(), wire::Value::Kind::kNumber);
  }
  EXPECT_EQ(At(steps[0], "referral_to").asText(), "test");
  EXPECT_EQ(TextsOf(At(steps[1], "name_servers")),
            (std::vector<std::string>{"ns1.dual.test", "ns2.dual.test"}));
  EXPECT_EQ(TextsOf(At(steps[1], "glue")),
            (std::vector<std::string>{"ns1.dual.test 127.0.0.1", "ns2.dual.test 127.0.1.1"}));
  EXPECT_TRUE(At(steps[2], "authoritative").asBool());
  EXPECT_EQ(At(At(r, "answer").asList().at(0), "value").asText(), "192.0.2.61");
  EXPECT_TRUE(At(r, "complete").asBool());
}

TEST_F(DnsToolsTest, TraceFollowsAnAliasFromTheRootAgain) {
  const wire::Map r = run("dns-trace", "www.good.test");
  std::vector<std::string> values;
  for (const auto& rec : At(r, "answer").asList()) values.push_back(At(rec, "value").asText());
  EXPECT_EQ(values, (std::vector<std::string>{"web.good.test", "good.test", "192.0.2.10"}));
}

TEST_F(DnsToolsTest, NsCheckSetsTheParentAgainstTheZoneAndFindsTheLameServer) {
  const wire::Map r = run("ns-check", "split.test");
  EXPECT_EQ(TextsOf(At(r, "only_at_parent")), std::vector<std::string>{"ns3.split.test"});
  EXPECT_EQ(TextsOf(At(r, "only_in_zone")), std::vector<std::string>{"ns2.split.test"});
  EXPECT_EQ(TextsOf(At(r, "lame")), std::vector<std::string>{"ns3.split.test (127.0.0.2)"});
  EXPECT_EQ(TextsOf(At(r, "serials")), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(At(At(r, "parent"), "zone").asText(), "test");

  const wire::Map good = run("ns-check", "dual.test");
  EXPECT_EQ(TextsOf(At(good, "networks")),
            (std::vector<std::string>{"127.0.0.0/24", "127.0.1.0/24"}));
  // good.test's two servers share one address: a single point of failure.
  const wire::Map one = run("ns-check", "good.test");
  EXPECT_EQ(At(one, "status").asText(), "warn");
  EXPECT_NE(At(one, "verdict").asText().find("every answering name server is in one network"),
            std::string::npos);
}

TEST_F(DnsToolsTest, DnssecValidateShowsEveryStepOfTheChain) {
  const wire::Map r = run("dnssec-validate", "www.good.test");
  EXPECT_EQ(At(At(r, "chain"), "security").asText(), "secure");
  // The fixture's CNAME has no RRSIG: the chain holds, the answer is not secure.
  EXPECT_EQ(At(r, "security").asText(), "bogus") << At(r, "verdict").asText();
  EXPECT_EQ(At(r, "trust_anchor").asText(), "configured records");
  std::vector<std::string> zones;
  for (const auto& step : At(At(r, "chain"), "steps").asList()) {
    zones.push_back(At(step, "zone").asText());
  }
  EXPECT_EQ(zones, (std::vector<std::string>{"test", "good.test"}));
  const auto& sig = At(At(r, "rrsets").asList().at(0), "signatures").asList().at(0);
  EXPECT_EQ(At(sig, "algorithm").asNumber(), 13);  // ECDSA P-256, as the fixture signs
  EXPECT_EQ(At(sig, "result").asText(), "valid");
}

TEST(NsCheckAs, NameServersOfOneAsAreASinglePointOfFailure) {
  testnet::DnsTree tree({
      "1.0.0.127.origin.asn.test. 300 IN TXT \"64500 | 127.0.0.0/24 | ZZ | test | 2026-01-01\"",
      "1.1.0.127.origin.asn.test. 300 IN TXT \"64500 | 127.0.1.0/24 | ZZ | test | 2026-01-01\"",
  });
  const Env env = tree.Env();
  auto r = tools::Find("ns-check")->run(env, "dual.test");
  testnet::ExpectReply(r, "warn", "announced by one AS, AS64500: a single point of failure");
  ASSERT_TRUE(r);
  EXPECT_EQ(TextsOf(At(*r, "origin_as")), std::vector<std::string>{"64500"});
  EXPECT_EQ(TextsOf(At(*r, "networks")).size(), 2u);  // two networks, but one AS
}

TEST_F(DnsToolsTest, SoaCheckHoldsTheTimersAgainstTheAdvice) {
  const wire::Map r = run("soa-check", "split.test");
  const auto problems = TextsOf(At(r, "problems"));
  for (const char* field : {"refresh is 300 s", "expire is 3600 s", "minimum is 172800 s",
                            "retry is not shorter than refresh"}) {
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.starts_with(field);
    })) << field;
  }
  EXPECT_EQ(At(At(r, "timers"), "refresh").asNumber(), 300);
}

TEST_F(DnsToolsTest, ZoneTransferShowsTheFirstRecordsAsProof) {
  tree_.primary().AllowTransfer("dual.test");
  const wire::Map r = run("zone-transfer", "dual.test");
  const auto& servers = At(r, "servers").asList();
  ASSERT_EQ(servers.size(), 2u);
  const auto& open = servers[0];  // ns1.dual.test, the primary
  EXPECT_TRUE(At(open, "allowed").asBool());
  EXPECT_EQ(At(open, "record_count").asNumber(), 7);  // the SOA and six records
  EXPECT_TRUE(At(open, "complete").asBool());
  EXPECT_TRUE(TextsOf(At(open, "first_records")).front().starts_with("dual.test.\t3600\tIN\tSOA"));
  EXPECT_FALSE(At(servers[1], "allowed").asBool());
  EXPECT_EQ(At(servers[1], "rcode").asText(), "REFUSED");
}

TEST(OpenResolver, OpenClosedSilentAndAuthoritativeServers) {
  const std::vector<std::string> zone{
      "probe.test. 300 IN A 192.0.2.53",
      "closed.test. 300 IN SOA ns.closed.test. h.closed.test. 1 1 1 1 1"};
  testnet::DnsResponder open(zone), closed(zone), silent(zone), authoritative(zone);
  open.ActAsResolver();
  closed.RefuseRecursion();
  silent.Drop("probe.test");
  struct Row {
    testnet::DnsResponder* server;
    const char* status;
    bool isOpen;
    const char* verdict;
  };
  const Row rows[] = {
      {&open, "fail", true, "is an open resolver"},
      {&closed, "pass", false, "is closed: it answered REFUSED without offering recursion"},
      {&silent, "pass", false, "did not answer"},
      {&authoritative, "info", false, "with authority"},
  };
  Env env = testnet::LocalEnv(open.server(), testnet::kSilenceTimeout * 3);
  env.tools.openResolverProbe = "probe.test";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.verdict);
    auto r = tools::Find("open-resolver")->run(env, row.server->server());
    testnet::ExpectReply(r, row.status, row.verdict);
    if (r) {
      EXPECT_EQ(At(*r, "open").asBool(), row.isOpen);
    }
  }
  // An internal address is refused before anything is sent.
  auto refused = tools::Find("open-resolver")->run(env, "10.0.0.53");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, wire::ErrorKind::kRefused);
}

TEST(DnsPropagation, ComparesTheAnswersOfEveryResolverAndNamesTheSilentOne) {
  const std::vector<std::string> now{"moved.test. 300 IN A 192.0.2.2"},
      before{"moved.test. 300 IN A 192.0.2.1"};
  testnet::DnsResponder a(now), b(now), stale(before), silent(now);
  silent.Drop("moved.test");
  Env env = testnet::LocalEnv(a.server(), testnet::kSilenceTimeout * 3);
  env.tools.resolvers = {{a.server(), "Alpha DNS", "Europe"},
                         {b.server(), "Beta DNS", "Asia"},
                         {stale.server(), "Stale DNS", "Americas"},
                         {silent.server(), "Silent DNS", "Oceania"}};
  auto r = tools::Find("dns-propagation")->run(env, "moved.test");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(At(*r, "agree").asBool());
  EXPECT_EQ(TextsOf(At(*r, "no_answer")), std::vector<std::string>{"Silent DNS"});
  const auto& groups = At(*r, "distinct_answers").asList();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(At(groups[0], "answer").asText(), "NOERROR | 192.0.2.1");
  EXPECT_EQ(TextsOf(At(groups[0], "resolvers")), std::vector<std::string>{"Stale DNS"});
  EXPECT_EQ(TextsOf(At(groups[1], "resolvers")),
            (std::vector<std::string>{"Alpha DNS", "Beta DNS"}));
  EXPECT_EQ(At(At(*r, "resolvers").asList()[1], "region").asText(), "Asia");
  EXPECT_NE(At(*r, "verdict").asText().find("give 2 different answers"), std::string::npos);

  env.tools.resolvers.resize(2);
  auto agreed = tools::Find("dns-propagation")->run(env, "moved.test A");
  ASSERT_TRUE(agreed);
  EXPECT_TRUE(At(*agreed, "agree").asBool());
}

// A REFUSED is no answer to compare, and a validating resolver's AD shows.
TEST(DnsPropagation, ARefusalIsNoAnswerAndAdShows) {
  const std::vector<std::string> now{"moved.test. 300 IN A 192.0.2.2"};
  testnet::DnsResponder validating(now), plain(now), refusing({});
  validating.Authenticate("moved.test");
  refusing.RefuseRecursion();
  Env env = testnet::LocalEnv(plain.server());
  env.tools.resolvers = {{validating.server(), "Valid DNS", "Europe"},
                         {plain.server(), "Plain DNS", "Asia"},
                         {refusing.server(), "Closed DNS", "Americas"}};
  auto r = tools::Find("dns-propagation")->run(env, "moved.test");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_FALSE(At(*r, "no_answer").isNull()) << At(*r, "verdict").asText();
  EXPECT_EQ(TextsOf(At(*r, "no_answer")), std::vector<std::string>{"Closed DNS"});
  EXPECT_EQ(At(*r, "distinct_answers").asList().size(), 1u);
  EXPECT_NE(At(*r, "verdict").asText().find("All 2 resolvers that answered agree"),
            std::string::npos)
      << At(*r, "verdict").asText();
  const auto& rows = At(*r, "resolvers").asList();
  EXPECT_TRUE(At(rows[0], "authenticated").asBool());
  EXPECT_FALSE(At(rows[1], "authenticated").asBool());
  EXPECT_NE(textOf(At(rows[2], "error")).find("REFUSED"), std::string::npos);
}

}  // namespace
