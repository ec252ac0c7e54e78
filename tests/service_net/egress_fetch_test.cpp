// Resolve-and-pin and the HTTP fetch: refusals by range, pinning to the
// checked address, and redirects checked hop by hop. Every server here is
// started by the test on 127.0.0.1.
#include <gtest/gtest.h>

#include "service/net/egress/http_fetch.h"
#include "service/net/egress/pin.h"
#include "support/dns_responder.h"
#include "support/test_env.h"
#include "support/web_server.h"

namespace {

using namespace service::net;

using testnet::WebServer;

class EgressFetchTest : public ::testing::Test {
 protected:
  EgressFetchTest() {
    web_.server().Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hello from " + req.get_header_value("Host"), "text/plain");
    });
    web_.server().Get("/to-evil", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(web_.url("evil.test", "/hello"));
    });
    web_.server().Get("/to-metadata", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://169.254.169.254/latest/meta-data/");
    });
    web_.server().Get("/relative", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/hello");
    });
    web_.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop");
    });
  }

  testnet::DnsResponder dns_{{
      "web.test. 60 IN A 127.0.0.1",
      "evil.test. 60 IN A 127.0.0.1",
      "private.test. 60 IN A 10.0.0.5",
      "metadata.test. 60 IN A 169.254.169.254",
      "mapped.test. 60 IN AAAA ::ffff:127.0.0.1",
      "ula.test. 60 IN AAAA fd00::1",
      "mixed.test. 60 IN A 10.0.0.9",
      "mixed.test. 60 IN A 192.0.2.80",
      "alias.test. 60 IN CNAME private.test.",
  }};
  WebServer web_;
  Env env_ = testnet::LocalEnv(dns_.server());
  egress::Policy strict_;  // production: nothing private
};

TEST_F(EgressFetchTest, NamesResolvingToRefusedRangesAreRefused) {
  struct Case {
    const char* host;
    const char* range;
  } cases[] = {
      {"private.test", "10.0.0.5 (private)"},
      {"metadata.test", "169.254.169.254 (link-local)"},
      {"web.test", "127.0.0.1 (loopback)"},
      {"mapped.test", "::ffff:127.0.0.1 (loopback (IPv4-mapped))"},
      {"ula.test", "fd00::1 (unique-local)"},
      {"alias.test", "10.0.0.5 (private)"},
  };
  for (const Case& c : cases) {
    auto p = egress::ResolvePinned(env_.resolver, c.host, 443, strict_);
    ASSERT_FALSE(p) << c.host;
    EXPECT_TRUE(egress::IsRefusal(p.error())) << p.error().message;
    EXPECT_EQ(p.error().message, std::string("egress refused: ") + c.host + " resolves to " +
                                     c.range + ", which outbound connections may not reach");
  }
  auto literal = egress::ResolvePinned(env_.resolver, "[::ffff:169.254.169.254]", 80, strict_);
  ASSERT_FALSE(literal);
  EXPECT_EQ(
      literal.error().message,
      "egress refused: ::ffff:169.254.169.254 is in the link-local (IPv4-mapped) range, which "
      "outbound connections may not reach");
}

TEST_F(EgressFetchTest, PinsTheFirstAllowedAddressAndReportsMissingNames) {
  auto p = egress::ResolvePinned(env_.resolver, "mixed.test", 443, strict_);
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->address.text(), "192.0.2.80");
  EXPECT_EQ(p->candidates, (std::vector<std::string>{"10.0.0.9", "192.0.2.80"}));

  auto none = egress::ResolvePinned(env_.resolver, "nowhere.test", 443, strict_);
  ASSERT_FALSE(none);
  EXPECT_FALSE(egress::IsRefusal(none.error()));
  EXPECT_EQ(none.error().message, "nowhere.test has no IPv4 or IPv6 address");
}

TEST_F(EgressFetchTest, LoopbackUrlIsRefusedBeforeAnyConnection) {
  int hits = 0;
  web_.server().Get("/count", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("x", "text/plain");
  });
  for (const std::string& url : {web_.url("127.0.0.1", "/count"), web_.url("web.test", "/count"),
                                 web_.url("[::ffff:127.0.0.1]", "/count")}) {
    auto r = egress::Fetch(env_.resolver, url, strict_);
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(egress::IsRefusal(r.error())) << r.error().message;
  }
  EXPECT_EQ(hits, 0);
}

// web.test exists only in the test responder: a second lookup by libcurl
// (through the system resolver) would fail, so success shows the pin held.
TEST_F(EgressFetchTest, ConnectsToTheCheckedAddressWithTheOriginalHost) {
  auto r = egress::Fetch(env_.resolver, web_.url("web.test", "/hello"), env_.egress);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hello from web.test:" + std::to_string(web_.port()));
  ASSERT_EQ(r->hops.size(), 1u);
  EXPECT_EQ(r->hops[0].address, "127.0.0.1");

  // The same through an IPv6 (IPv4-mapped) address, which the seam allows.
  auto v6 = egress::Fetch(env_.resolver, web_.url("mapped.test", "/hello"), env_.egress);
  ASSERT_TRUE(v6) << v6.error().message;
  EXPECT_EQ(v6->body, "hello from mapped.test:" + std::to_string(web_.port()));
  EXPECT_EQ(v6->hops[0].address, "::ffff:127.0.0.1");
}

TEST_F(EgressFetchTest, RedirectHopsAreCheckedOneByOne) {
  // The seam lets loopback through on the first hop only, so the redirect
  // to evil.test (also 127.0.0.1) meets the filter as a production hop would.
  env_.egress.allowForTest = [](const egress::Address&, std::size_t hop) { return hop == 0; };
  auto r = egress::Fetch(env_.resolver, web_.url("web.test", "/to-evil"), env_.egress);
  ASSERT_FALSE(r);
  EXPECT_TRUE(egress::IsRefusal(r.error()));
  EXPECT_EQ(
      r.error().message,
      "egress refused: evil.test resolves to 127.0.0.1 (loopback), which outbound connections may "
      "not reach (redirect 1 to " +
          web_.url("evil.test", "/hello") + ")");

  auto meta = egress::Fetch(env_.resolver, web_.url("web.test", "/to-metadata"), env_.egress);
  ASSERT_FALSE(meta);
  EXPECT_NE(meta.error().message.find("169.254.169.254 is in the link-local range"),
            std::string::npos)
      << meta.error().message;
}

TEST_F(EgressFetchTest, FollowsAllowedRedirectsUpToTheLimit) {
  auto r = egress::Fetch(env_.resolver, web_.url("web.test", "/relative"), env_.egress);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  ASSERT_EQ(r->hops.size(), 2u);
  EXPECT_EQ(r->hops[0].status, 302);
  EXPECT_EQ(r->finalUrl, web_.url("web.test", "/hello"));

  auto unfollowed = egress::Fetch(env_.resolver, web_.url("web.test", "/relative"), env_.egress,
                                  {.maxRedirects = 0});
  ASSERT_TRUE(unfollowed) << unfollowed.error().message;
  EXPECT_EQ(unfollowed->status, 302);
  EXPECT_EQ(unfollowed->hops.size(), 1u);

  auto loop =
      egress::Fetch(env_.resolver, web_.url("web.test", "/loop"), env_.egress, {.maxRedirects = 3});
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message.find("more than 3 redirects"), std::string::npos)
      << loop.error().message;
}

TEST_F(EgressFetchTest, RefusesOtherSchemesAndKeepsBodiesBounded) {
  auto ftp = egress::Fetch(env_.resolver, "ftp://web.test/x", env_.egress);
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().message, "only http and https URLs can be fetched, not ftp");

  web_.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'x'), "text/plain");
  });
  auto big =
      egress::Fetch(env_.resolver, web_.url("web.test", "/big"), env_.egress, {.maxBody = 1000});
  ASSERT_TRUE(big) << big.error().message;
  EXPECT_EQ(big->body.size(), 1000u);
  EXPECT_TRUE(big->bodyTruncated);
}

}  // namespace
