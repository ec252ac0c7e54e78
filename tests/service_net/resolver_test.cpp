// The ldns resolver against the local responder: structured answers, TCP
// fallback, time-outs, and the server text.
#include "service/net/dns/resolver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "support/dns_responder.h"
#include "support/test_env.h"

namespace {

using service::net::dns::ParseServer;
using service::net::dns::Resolver;

class ResolverTest : public ::testing::Test {
 protected:
  testnet::DnsResponder dns_{{
      "r.test. 3600 IN SOA ns.r.test. host.r.test. 1 7200 3600 1209600 300",
      "r.test. 120 IN A 192.0.2.1",
      "r.test. 120 IN A 192.0.2.2",
      "r.test. 60 IN MX 10 mx.r.test.",
      "r.test. 60 IN TXT \"v=spf1 \" \"-all\"",
      "r.test. 60 IN CAA 0 issue \"ca.example; account=1\"",
      "www.r.test. 60 IN CNAME r.test.",
      "sub.deep.r.test. 60 IN A 192.0.2.3",
  }};
  Resolver resolver_ =
      *Resolver::New({.server = dns_.server(), .timeout = testnet::kAnswerTimeout, .tries = 1});
};

TEST_F(ResolverTest, StructuredAnswerWithTypesAndTtls) {
  auto a = resolver_.Query("r.test", "A");
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->rcodeText, "NOERROR");
  EXPECT_TRUE(a->authoritative);
  ASSERT_EQ(a->OfType("A").size(), 2u);
  EXPECT_EQ(a->OfType("A")[0].Text(), "192.0.2.1");
  EXPECT_EQ(a->OfType("A")[0].ttl, 120u);
  EXPECT_EQ(a->OfType("A")[0].name, "r.test");

  auto mx = resolver_.Query("R.TEST.", "MX");
  ASSERT_TRUE(mx);
  ASSERT_EQ(mx->OfType("MX").size(), 1u);
  EXPECT_EQ(mx->OfType("MX")[0].data, (std::vector<std::string>{"10", "mx.r.test"}));

  // TXT strings are raw bytes, joined without separators.
  auto txt = resolver_.Query("r.test", "TXT");
  ASSERT_TRUE(txt);
  EXPECT_EQ(txt->OfType("TXT")[0].Text(), "v=spf1 -all");

  auto caa = resolver_.Query("r.test", "CAA");
  ASSERT_TRUE(caa);
  EXPECT_EQ(caa->OfType("CAA")[0].data,
            (std::vector<std::string>{"0", "issue", "ca.example; account=1"}));
}

TEST_F(ResolverTest, NegativeAnswersAndCnameChains) {
  auto nx = resolver_.Query("nope.r.test", "A");
  ASSERT_TRUE(nx);
  EXPECT_TRUE(nx->NxDomain());
  EXPECT_EQ(nx->rcodeText, "NXDOMAIN");
  ASSERT_EQ(nx->authority.size(), 1u);
  EXPECT_EQ(nx->authority[0].type, "SOA");

  auto nodata = resolver_.Query("r.test", "AAAA");
  ASSERT_TRUE(nodata);
  EXPECT_TRUE(nodata->Ok());
  EXPECT_TRUE(nodata->answer.empty());

  // An empty non-terminal exists: NODATA, not NXDOMAIN.
  auto ent = resolver_.Query("deep.r.test", "A");
  ASSERT_TRUE(ent);
  EXPECT_TRUE(ent->Ok());

  auto chain = resolver_.Query("www.r.test", "A");
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->answer.size(), 3u);
  EXPECT_EQ(chain->answer[0].type, "CNAME");
  EXPECT_EQ(chain->OfType("A").size(), 2u);
}

TEST_F(ResolverTest, TruncatedUdpAnswerIsRetriedOverTcp) {
  dns_.TruncateOverUdp("r.test");
  auto a = resolver_.Query("r.test", "A");
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->OfType("A").size(), 2u);
  EXPECT_GE(dns_.tcpQueries(), 1);
}

// ldns first retries a truncated reply over UDP with a 4096-byte EDNS size;
// past that it takes TCP.
TEST(ResolverSize, AnswerLargerThanUdpAllowsComesOverTcp) {
  std::vector<std::string> zone;
  for (int i = 0; i < 80; ++i) {
    zone.push_back("big.test. 60 IN TXT \"record number " + std::to_string(i) +
                   " with some padding to pass the 512 byte limit\"");
  }
  testnet::DnsResponder dns(zone);
  auto r = *Resolver::New({.server = dns.server(), .timeout = testnet::kAnswerTimeout, .tries = 1});
  auto txt = r.Query("big.test", "TXT");
  ASSERT_TRUE(txt) << txt.error().message;
  EXPECT_EQ(txt->OfType("TXT").size(), 80u);
  EXPECT_EQ(dns.tcpQueries(), 1);
}

TEST_F(ResolverTest, ServerThatNeverAnswersTimesOutWithAnError) {
  dns_.Drop("r.test");
  const auto quick =
      *Resolver::New({.server = dns_.server(), .timeout = testnet::kSilenceTimeout, .tries = 1});
  const auto start = std::chrono::steady_clock::now();
  auto a = quick.Query("r.test", "A");
  ASSERT_FALSE(a);
  EXPECT_NE(a.error().message.find("DNS query r.test A: no answer from 127.0.0.1"),
            std::string::npos)
      << a.error().message;
  EXPECT_EQ(a.error().kind, wire::ErrorKind::kNoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// A send the system refuses says why, in the words of its errno, not
// ldns's "Error creating socket". The limited broadcast address fails on
// the machine itself, before anything is sent: without SO_BROADCAST
// (Permission denied), or with no route at all where only loopback is up
// (Network is unreachable).
TEST(ResolverSocket, RefusedSendNamesTheSystemsReason) {
  const auto resolver = *Resolver::New(
      {.server = "255.255.255.255:53", .timeout = testnet::kSilenceTimeout, .tries = 1});
  auto a = resolver.Query("r.test", "A");
  ASSERT_FALSE(a);
  const std::string& m = a.error().message;
  EXPECT_EQ(m.find("Error creating socket"), std::string::npos) << m;
  const bool named = m.ends_with("(" + std::string(std::strerror(EACCES)) + ")") ||
                     m.ends_with("(" + std::string(std::strerror(ENETUNREACH)) + ")");
  EXPECT_TRUE(named) << m;
  EXPECT_EQ(a.error().kind, wire::ErrorKind::kNoAnswer);
}

TEST_F(ResolverTest, ServfailIsAnAnswerNotAnError) {
  dns_.ServFail("r.test");
  auto a = resolver_.Query("r.test", "A");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rcodeText, "SERVFAIL");
}

TEST_F(ResolverTest, QueryErrors) {
  for (auto result : {resolver_.Query("r.test", "NOSUCHTYPE"), resolver_.Query("a..b", "A")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, wire::ErrorKind::kInvalidInput) << result.error().message;
  }
  EXPECT_EQ(dns_.udpQueries(), 0);
}

TEST(ResolverServer, ParsesServerTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"127.0.0.1:5353", true, "127.0.0.1", 5353},
      {"192.0.2.53", true, "192.0.2.53", 53},
      {"[::1]:5300", true, "::1", 5300},
      {"2001:db8::53", true, "2001:db8::53", 53},
      {"dns.example:53", false, "", 0},
      {"127.0.0.1:0", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"[::1", false, "", 0},
  };
  for (const Case& c : cases) {
    auto p = ParseServer(c.text);
    ASSERT_EQ(p.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p->first, c.host) << c.text;
      EXPECT_EQ(p->second, c.port) << c.text;
    }
  }
  EXPECT_EQ(Resolver::New({.server = "127.0.0.1:5353"})->Describe(), "dns 127.0.0.1:5353");
}

}  // namespace

namespace {

using service::net::dns::QueryLimits;

// The bounds of one check or tool run: a silent resolver is given up on
// after the limit, an answer resets the count, a name server (QueryAt) is
// still asked, and a stop or a passed deadline sends nothing.
TEST_F(ResolverTest, LimitedResolverGivesUpOnASilentResolver) {
  dns_.Drop("gone.r.test");
  const Resolver quick =
      *Resolver::New({.server = dns_.server(), .timeout = testnet::kSilenceTimeout, .tries = 1});
  auto silent = std::make_shared<std::atomic<int>>(0);
  const Resolver limited = quick.Limited({.silent = silent, .silentLimit = 2});

  EXPECT_FALSE(limited.Query("gone.r.test", "A"));
  EXPECT_FALSE(limited.Query("a..b", "A"));  // never sent, so not left unanswered
  EXPECT_EQ(silent->load(), 1);
  EXPECT_TRUE(limited.Query("r.test", "A"));  // an answer: the count starts again
  EXPECT_EQ(silent->load(), 0);
  EXPECT_FALSE(limited.Query("gone.r.test", "A"));
  EXPECT_FALSE(limited.Query("gone.r.test", "AAAA"));
  EXPECT_EQ(dns_.udpQueries(), 4);

  // A copy shares the count, as the checks of one report do.
  const Resolver sibling = quick.Limited({.silent = silent, .silentLimit = 2});
  auto skipped = sibling.Query("r.test", "MX");
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().message,
            "DNS query r.test MX: not sent: the resolver left 2 queries in a row unanswered");
  EXPECT_EQ(skipped.error().kind, wire::ErrorKind::kNoAnswer);
  EXPECT_EQ(dns_.udpQueries(), 4);
  EXPECT_TRUE(sibling.QueryAt("127.0.0.1", dns_.port(), "r.test", "SOA"));
  EXPECT_EQ(dns_.udpQueries(), 5);

  std::stop_source stop;
  stop.request_stop();
  const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const struct {
    QueryLimits limits;
    const char* message;
    wire::ErrorKind kind;
  } refused[] = {
      {{.stop = stop.get_token()}, "not sent: the work was stopped", wire::ErrorKind::kCancelled},
      {{.deadline = past},
       "not sent: the run's time was used up before it",
       wire::ErrorKind::kDeadline},
  };
  for (const auto& [limits, message, kind] : refused) {
    const Resolver r = quick.Limited(limits);
    for (auto result :
         {r.Query("r.test", "A"), r.QueryAt("127.0.0.1", dns_.port(), "r.test", "A")}) {
      ASSERT_FALSE(result) << message;
      EXPECT_NE(result.error().message.find(message), std::string::npos) << result.error().message;
      EXPECT_EQ(result.error().kind, kind) << message;
    }
  }
  EXPECT_EQ(dns_.udpQueries(), 5);
}

}  // namespace
