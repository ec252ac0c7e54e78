// The web tools against web and TLS servers the test starts on 127.0.0.1.
#include "service/tools/web/web_tools.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "support/dns_responder.h"
#include "support/reply_access.h"
#include "support/test_env.h"
#include "support/tls_web_server.h"
#include "support/web_server.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using testnet::At;
using testnet::TextsOf;

class WebToolsTest : public ::testing::Test {
 protected:
  WebToolsTest() {
    env_.verifyTls = false;  // the fixtures' certificates are self-signed
    env_.tools.hstsPreloadUrl = web_.url("web.test", "/preload?domain={domain}");
    env_.tools.ctSearchUrl = web_.url("web.test", "/ct?q={domain}");
  }
  testnet::DnsResponder dns_{{"web.test. 60 IN A 127.0.0.1", "tls.test. 60 IN A 127.0.0.1",
                              "private.test. 60 IN A 10.0.0.1"}};
  Env env_ = testnet::LocalEnv(dns_.server());
  testnet::WebServer web_;
  std::string http(const std::string& path) const { return web_.url("web.test", path); }
};

TEST_F(WebToolsTest, HttpRedirectsFollowsEachHopAndNamesLoopsAndDowngrades) {
  testnet::TlsWebServer tls;
  auto& s = web_.server();
  s.Get("/a", [](const auto&, auto& res) { res.set_redirect("/b", 302); });
  s.Get("/b", [this](const auto&, auto& res) { res.set_redirect(http("/c"), 301); });
  s.Get("/c", [](const auto&, auto& res) { res.set_content("done", "text/plain"); });
  s.Get("/l1", [](const auto&, auto& res) { res.set_redirect("/l2", 302); });
  s.Get("/l2", [](const auto&, auto& res) { res.set_redirect("/l1", 302); });
  s.Get("/t1", [](const auto&, auto& res) { res.set_redirect("/t2", 302); });
  s.Get("/t2", [](const auto&, auto& res) { res.set_redirect("/t3", 301); });
  s.Get("/t3", [](const auto&, auto& res) { res.set_redirect("/t1", 307); });
  s.Get(R"(/n/(\d+))", [](const httplib::Request& req, auto& res) {
    res.set_redirect("/n/" + std::to_string(std::stoi(req.matches[1]) + 1), 302);
  });
  s.Get("/private", [](const auto&, auto& res) { res.set_redirect("http://private.test/", 302); });
  tls.server().Get("/down", [this](const auto&, auto& res) { res.set_redirect(http("/c"), 301); });

  auto chain = tools::HttpRedirects(env_, http("/a"));
  ASSERT_TRUE(chain) << chain.error().message;
  const auto& hops = At(*chain, "hops").asList();
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(At(hops[0], "status").asNumber(), 302);
  EXPECT_EQ(At(hops[0], "location").asText(), "/b");
  EXPECT_EQ(At(hops[1], "url").asText(), http("/b"));
  EXPECT_EQ(At(hops[2], "status").asNumber(), 200);
  EXPECT_FALSE(At(hops[2], "tls").asBool());
  EXPECT_GE(At(hops[0], "time_ms").asNumber(), 0);
  EXPECT_EQ(At(*chain, "final_url").asText(), http("/c"));
  EXPECT_EQ(At(*chain, "redirects").asNumber(), 2);
  EXPECT_FALSE(At(*chain, "loop").asBool());
  EXPECT_EQ(At(*chain, "status").asText(), "pass");

  auto loop = tools::HttpRedirects(env_, http("/l1"));
  ASSERT_TRUE(loop);
  EXPECT_TRUE(At(*loop, "loop").asBool());
  EXPECT_EQ(At(*loop, "hops").asList().size(), 2u);
  EXPECT_EQ(At(*loop, "redirects").asNumber(), 2);
  EXPECT_EQ(At(*loop, "status").asText(), "fail");

  // A loop of three: each of the three hops redirects, the last one back to the first.
  auto three = tools::HttpRedirects(env_, http("/t1"));
  ASSERT_TRUE(three);
  EXPECT_TRUE(At(*three, "loop").asBool());
  EXPECT_EQ(At(*three, "hops").asList().size(), 3u);
  EXPECT_EQ(At(*three, "redirects").asNumber(), 3);
  EXPECT_TRUE(At(*three, "verdict").asText().starts_with("redirect loop of 3 redirects"))
      << At(*three, "verdict").asText();

  auto endless = tools::HttpRedirects(env_, http("/n/0"));
  ASSERT_TRUE(endless);
  EXPECT_TRUE(At(*endless, "too_many").asBool());
  EXPECT_EQ(At(*endless, "status").asText(), "fail");
  EXPECT_EQ(At(*endless, "hops").asList().size(), 21u);  // the first request and 20 redirects

  auto down = tools::HttpRedirects(env_, tls.url("tls.test", "/down"));
  ASSERT_TRUE(down) << down.error().message;
  EXPECT_TRUE(At(*down, "downgrade").asBool());
  EXPECT_EQ(At(*down, "status").asText(), "warn");
  EXPECT_TRUE(At(*down, "mixed_schemes").asBool());
  EXPECT_TRUE(At(At(*down, "hops").asList()[0], "tls").asBool());

  // A redirect to a refused address ends the walk with the filter's word.
  auto refused = tools::HttpRedirects(env_, http("/private"));
  ASSERT_TRUE(refused);
  EXPECT_TRUE(At(*refused, "stopped_by_filter").asBool());
  EXPECT_EQ(At(*refused, "status").asText(), "warn");
  EXPECT_NE(At(*refused, "stopped").asText().find("egress refused"), std::string::npos);
}

TEST_F(WebToolsTest, HstsPreloadJudgesTheHeaderAndAsksTheList) {
  testnet::TlsWebServer tls({.dnsName = "web.test"});
  const std::string httpsRoot = tls.url("web.test", "/");
  web_.server().Get("/", [&](const auto&, auto& res) { res.set_redirect(httpsRoot, 301); });
  web_.server().Get("/weak",
                    [](const auto&, auto& res) { res.set_content("plain", "text/plain"); });
  web_.server().Get("/preload", [](const httplib::Request& req, auto& res) {
    res.set_content("{\"name\":\"" + req.get_param_value("domain") + "\",\"status\":\"pending\"}",
                    "application/json");
  });
  tls.server().Get("/", [](const auto&, auto& res) {
    res.set_header("Strict-Transport-Security", "max-age=63072000; includeSubDomains; preload");
    res.set_content("ok", "text/plain");
  });
  tls.server().Get("/weak", [](const auto&, auto& res) {
    res.set_header("Strict-Transport-Security", "max-age=600");
    res.set_content("ok", "text/plain");
  });

  auto good = tools::HstsPreload(env_, http("/"));
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_TRUE(At(*good, "eligible").asBool());
  EXPECT_EQ(At(*good, "status").asText(), "pass");
  EXPECT_EQ(At(*good, "max_age").asNumber(), 63072000);
  EXPECT_EQ(At(At(*good, "preload_list"), "status").asText(), "pending");
  EXPECT_EQ(At(At(*good, "preload_list"), "name").asText(), "web.test");

  auto weak = tools::HstsPreload(env_, tls.url("web.test", "/weak"));
  ASSERT_TRUE(weak) << weak.error().message;
  EXPECT_FALSE(At(*weak, "eligible").asBool());
  EXPECT_EQ(At(*weak, "status").asText(), "warn");
  std::vector<std::string> unmet;
  for (const auto& r : At(*weak, "requirements").asList()) {
    if (!At(r, "met").asBool()) unmet.push_back(At(r, "requirement").asText());
  }
  // Port 80 of web.test is not the fixture: the HTTP redirect is unmet too.
  EXPECT_EQ(unmet, (std::vector<std::string>{"redirects HTTP to HTTPS on the same host",
                                             "max-age is at least 31536000 (one year)",
                                             "includeSubDomains", "preload"}));
}

TEST_F(WebToolsTest, SecurityTxtGoodBrokenAndMissing) {
  testnet::TlsWebServer tls({.dnsName = "web.test"});
  const std::string canonical = tls.url("web.test", "/.well-known/security.txt");
  tls.server().Get("/.well-known/security.txt", [&](const auto&, auto& res) {
    res.set_content(
        "# our policy\nContact: mailto:security@web.test\nContact: https://web.test/r\n"
        "Expires: 2099-01-01T00:00:00Z\nCanonical: " +
            canonical + "\nPreferred-Languages: en, de\n",
        "text/plain; charset=utf-8");
  });
  web_.server().Get("/security.txt", [](const auto&, auto& res) {
    res.set_content(
        "Contact: http://web.test/report\nExpires: 2001-01-01T00:00:00Z\n"
        "Expires: 2002-01-01T00:00:00Z\nnot a field\n",
        "text/html");
  });

  auto good = tools::SecurityTxt(env_, tls.url("web.test", "/"));
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_TRUE(At(*good, "valid").asBool()) << TextsOf(At(*good, "errors")).size();
  EXPECT_EQ(TextsOf(At(At(*good, "fields"), "contact")).size(), 2u);
  EXPECT_TRUE(TextsOf(At(*good, "warnings")).size() <= 1);  // Expires far ahead
  EXPECT_FALSE(At(*good, "legacy_path").asBool());

  auto broken = tools::SecurityTxt(env_, http("/"));
  ASSERT_TRUE(broken) << broken.error().message;
  EXPECT_TRUE(At(*broken, "found").asBool());
  EXPECT_TRUE(At(*broken, "legacy_path").asBool());
  EXPECT_FALSE(At(*broken, "valid").asBool());
  EXPECT_EQ(At(*broken, "status").asText(), "fail");
  const auto errors = TextsOf(At(*broken, "errors"));
  const auto has = [&](const std::string& text) {
    for (const auto& e : errors) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("must use https")) << errors.size();
  EXPECT_TRUE(has("expires appears more than once"));
  EXPECT_TRUE(has("is in the past"));
  EXPECT_TRUE(has("is not \"Field: value\""));
  EXPECT_TRUE(has("served over HTTPS"));
  EXPECT_TRUE(has("not text/plain"));

  // RFC 9116 dates are RFC 3339 date-times, with nothing after the zone.
  testnet::TlsWebServer junk({.dnsName = "web.test"});
  junk.server().Get("/.well-known/security.txt", [](const auto&, auto& res) {
    res.set_content("Contact: mailto:security@web.test\nExpires: 2099-06-30T23:59:59Zjunk\n",
                    "text/plain");
  });
  auto trailing = tools::SecurityTxt(env_, junk.url("web.test", "/"));
  ASSERT_TRUE(trailing) << trailing.error().message;
  EXPECT_FALSE(At(*trailing, "valid").asBool());
  EXPECT_EQ(At(*trailing, "status").asText(), "fail");
  EXPECT_EQ(
      TextsOf(At(*trailing, "errors")),
      std::vector<std::string>{"Expires \"2099-06-30T23:59:59Zjunk\" is not an RFC 3339 date"});

  testnet::WebServer empty;
  auto missing = tools::SecurityTxt(env_, empty.url("web.test", "/"));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(At(*missing, "found").asBool());
  EXPECT_EQ(At(*missing, "status").asText(), "warn");
  EXPECT_EQ(At(*missing, "tried").asList().size(), 2u);
}

TEST_F(WebToolsTest, CertTransparencyReadsEmbeddedSctsAndTheLogSearch) {
  testnet::TlsWebServer signedServer({.dnsName = "tls.test", .embeddedScts = 2});
  web_.server().Get("/ct", [](const httplib::Request& req, auto& res) {
    ASSERT_EQ(req.get_param_value("q"), "tls.test");
    res.set_content(
        R"([{"id":7,"issuer_name":"CN=Test CA","name_value":"tls.test\nwww.tls.test","not_before":"2026-01-01T00:00:00","not_after":"2026-04-01T00:00:00","serial_number":"0a"},
            {"id":8,"issuer_name":"CN=Test CA","name_value":"tls.test","not_before":"2026-01-01T00:00:00","not_after":"2026-04-01T00:00:00","serial_number":"0a"},
            {"id":9,"issuer_name":"CN=Other CA","name_value":"tls.test","not_before":"2026-03-01T00:00:00","not_after":"2026-06-01T00:00:00","serial_number":"0b"}])",
        "application/json");
  });
  auto r = tools::CertTransparency(env_, "tls.test:" + std::to_string(signedServer.port()));
  ASSERT_TRUE(r) << r.error().message;
  const auto& cert = At(*r, "certificate");
  ASSERT_EQ(At(cert, "sct_count").asNumber(), 2);
  const auto& sct = At(cert, "embedded_scts").asList()[0];
  std::string id;
  for (int i = 0; i < 32; ++i) id += "a0";
  EXPECT_EQ(At(sct, "log_id").asText(), id);
  EXPECT_EQ(At(sct, "timestamp").asText(), "2026-01-01T00:00:00Z");
  EXPECT_EQ(At(sct, "signature_algorithm").asText(), "ecdsa-with-SHA256");
  const auto& logs = At(*r, "log_search");
  EXPECT_EQ(At(logs, "certificates_found").asNumber(), 2);  // one serial logged twice
  EXPECT_EQ(At(At(logs, "latest").asList()[0], "issuer").asText(), "CN=Other CA");
  EXPECT_EQ(TextsOf(At(logs, "issuers")), (std::vector<std::string>{"CN=Other CA", "CN=Test CA"}));

  // No SCTs and a failing search: both said, the run still answers.
  testnet::TlsWebServer bare({.dnsName = "tls.test"});
  env_.tools.ctSearchUrl = http("/nothing-here?q={domain}");
  auto none = tools::CertTransparency(env_, "tls.test:" + std::to_string(bare.port()));
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(At(At(*none, "certificate"), "sct_count").asNumber(), 0);
  EXPECT_NE(At(At(*none, "log_search"), "error").asText().find("404"), std::string::npos);
}

// A handshake that waits out its time spends the run's budget: the lookup it
// left no time for says so, and does not blame DNS.
TEST_F(WebToolsTest, ATimeoutThatSpendsTheRunsTimeIsNotBlamedOnDns) {
  const int quiet = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // accepts, never speaks
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(quiet, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(quiet, 4), 0);
  getsockname(quiet, reinterpret_cast<sockaddr*>(&a), &len);
  env_.lookupBudget = std::chrono::milliseconds(150);
  env_.connectTimeout = std::chrono::milliseconds(400);
  const Env bounded = Bounded(env_, {}, std::make_shared<std::atomic<int>>(0));
  auto r = tools::CertTransparency(bounded, "tls.test:" + std::to_string(ntohs(a.sin_port)));
  close(quiet);
  ASSERT_TRUE(r) << r.error().message;
  const std::string error = At(*r, "error").asText();
  EXPECT_EQ(error.find("time for DNS lookups"), std::string::npos) << error;
  EXPECT_NE(error.find("the run's time was used up"), std::string::npos) << error;
}

TEST_F(WebToolsTest, HttpVersionsMeasuresHttp11Http2AndAltSvc) {
  testnet::TlsWebServer h2({.dnsName = "tls.test", .alpnH2 = true});
  h2.server().Get("/", [](const auto&, auto& res) {
    res.set_header("Alt-Svc", "h3=\":443\"; ma=86400, h3-29=\":443\"");
    res.set_content("ok", "text/plain");
  });
  auto r = tools::HttpVersions(env_, h2.url("tls.test", "/"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(At(At(*r, "http1_1"), "supported").asBool());
  EXPECT_TRUE(At(At(*r, "http2"), "supported").asBool());
  EXPECT_EQ(At(At(*r, "http2"), "alpn").asText(), "h2");
  EXPECT_TRUE(At(At(*r, "http3"), "advertised").asBool());
  EXPECT_EQ(At(*r, "verdict").asText(), "HTTP/1.1, HTTP/2, HTTP/3 (advertised)");

  testnet::TlsWebServer h1({.dnsName = "tls.test"});
  h1.server().Get("/", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
  auto old = tools::HttpVersions(env_, h1.url("tls.test", "/"));
  ASSERT_TRUE(old) << old.error().message;
  EXPECT_FALSE(At(At(*old, "http2"), "supported").asBool());
  EXPECT_FALSE(At(At(*old, "http3"), "advertised").asBool());
  EXPECT_EQ(At(*old, "verdict").asText(), "HTTP/1.1");

  // A certificate a client does not accept stops HTTP/2 as it stops
  // HTTP/1.1: the server choosing h2 in the handshake is no support.
  testnet::TlsWebServer otherName({.dnsName = "other.test", .alpnH2 = true});
  otherName.server().Get("/", [](const auto&, auto& res) { res.set_content("ok", "text/plain"); });
  env_.verifyTls = true;
  auto refused = tools::HttpVersions(env_, otherName.url("tls.test", "/"));
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_EQ(At(*refused, "status").asText(), "fail");  // both probes failed: the finding
  EXPECT_EQ(At(*refused, "step").asText(), "request");
  EXPECT_EQ(At(*refused, "verdict").asText().find("HTTP/2"), std::string::npos);
}

TEST_F(WebToolsTest, CookieAuditJudgesEveryCookieOfEveryHop) {
  web_.server().Get("/login", [](const auto&, auto& res) {
    res.set_header("Set-Cookie", "hop=1; Path=/");
    res.set_redirect("/home", 302);
  });
  web_.server().Get("/home", [](const auto&, auto& res) {
    res.headers.emplace("Set-Cookie", "sid=abc; Secure; HttpOnly; SameSite=Lax; Max-Age=3600");
    res.headers.emplace("Set-Cookie", "track=1; SameSite=None; Max-Age=63072000");
    res.headers.emplace("Set-Cookie", "__Host-id=2; Secure; Path=/; Domain=web.test");
    res.set_content("home", "text/plain");
  });
  auto r = tools::CookieAudit(env_, http("/login"));
  ASSERT_TRUE(r) << r.error().message;
  const auto& cookies = At(*r, "cookies").asList();
  ASSERT_EQ(cookies.size(), 4u);
  EXPECT_EQ(At(cookies[0], "name").asText(), "hop");
  EXPECT_EQ(At(cookies[0], "set_by").asText(), http("/login"));
  std::map<std::string, std::vector<std::string>> issues;
  for (const auto& c : cookies) issues[At(c, "name").asText()] = TextsOf(At(c, "issues"));
  // Secure, but sent over plain HTTP: browsers drop it.
  EXPECT_EQ(issues["sid"], std::vector<std::string>{
                               "Secure but set over plain HTTP: browsers drop it, and whoever "
                               "sits on the path could have set or changed it"});
  const auto holds = [](const std::vector<std::string>& list, const std::string& text) {
    for (const auto& i : list) {
      if (i.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds(issues["track"], "SameSite=None without Secure"));
  EXPECT_TRUE(holds(issues["track"], "longer than 400 days"));
  EXPECT_TRUE(holds(issues["__Host-id"], "__Host- cookie"));
  EXPECT_TRUE(holds(issues["hop"], "no HttpOnly"));
  EXPECT_EQ(At(*r, "weak_count").asNumber(), 4);
  EXPECT_EQ(At(*r, "status").asText(), "warn");

  // The same cookie over HTTPS is good.
  testnet::TlsWebServer tls({.dnsName = "web.test"});
  tls.server().Get("/", [](const auto&, auto& res) {
    res.set_header("Set-Cookie", "sid=abc; Secure; HttpOnly; SameSite=Lax; Max-Age=3600");
    res.set_content("home", "text/plain");
  });
  auto secure = tools::CookieAudit(env_, tls.url("web.test", "/"));
  ASSERT_TRUE(secure) << secure.error().message;
  EXPECT_EQ(At(*secure, "weak_count").asNumber(), 0);
  EXPECT_EQ(At(*secure, "status").asText(), "pass");
  EXPECT_TRUE(TextsOf(At(At(*secure, "cookies").asList()[0], "issues")).empty());

  testnet::WebServer plain;
  plain.server().Get("/", [](const auto&, auto& res) { res.set_content("x", "text/plain"); });
  auto none = tools::CookieAudit(env_, plain.url("web.test", "/"));
  ASSERT_TRUE(none);
  EXPECT_EQ(At(*none, "verdict").asText(), "the page sets no cookie");
  EXPECT_EQ(At(*none, "status").asText(), "info");
}

TEST_F(WebToolsTest, CorsCheckFindsReflectedOriginsWithCredentials) {
  const auto reflect = [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", req.get_header_value("Origin"));
    res.set_header("Access-Control-Allow-Credentials", "true");
    res.set_header("Access-Control-Allow-Methods", "GET, PUT");
  };
  web_.server().Options("/api", reflect);
  web_.server().Get("/api", [&](const auto& req, auto& res) {
    reflect(req, res);
    res.set_content("{}", "application/json");
  });
  web_.server().Options(
      "/open", [](const auto&, auto& res) { res.set_header("Access-Control-Allow-Origin", "*"); });
  web_.server().Get("/open", [](const auto&, auto& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content("{}", "application/json");
  });
  web_.server().Get("/none",
                    [](const auto&, auto& res) { res.set_content("{}", "application/json"); });
  // Servers that trust any origin holding their name: as a prefix
  // ("https://web.test.attacker.test") or as a suffix ("https://attackerweb.test").
  const auto trust = [](bool suffix) {
    return [suffix](const httplib::Request& req, httplib::Response& res) {
      const std::string origin = req.get_header_value("Origin");
      const bool ok =
          suffix ? origin.ends_with("web.test") : origin.starts_with("https://web.test");
      if (ok) {
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Access-Control-Allow-Credentials", "true");
      }
      res.set_content("{}", "application/json");
    };
  };
  web_.server().Get("/prefix", trust(false));
  web_.server().Options("/prefix", trust(false));
  web_.server().Get("/suffix", trust(true));
  web_.server().Options("/suffix", trust(true));

  struct Case {
    const char* path;
    const char* verdictStart;
  };
  for (const Case& c :
       {Case{"/api", "dangerous: "}, Case{"/open", "restricted: "}, Case{"/none", "no CORS"},
        Case{"/prefix",
             "dangerous: preflight: https://web.test.attacker.test is allowed with "
             "credentials"},
        Case{"/suffix",
             "dangerous: preflight: https://attackerweb.test is allowed with "
             "credentials"}}) {
    auto r = tools::CorsCheck(env_, http(c.path));
    ASSERT_TRUE(r) << c.path << ": " << r.error().message;
    EXPECT_TRUE(At(*r, "verdict").asText().starts_with(c.verdictStart))
        << c.path << ": " << At(*r, "verdict").asText();
    const std::string_view start(c.verdictStart);
    EXPECT_EQ(At(*r, "status").asText(), start.starts_with("dangerous")    ? "fail"
                                         : start.starts_with("permissive") ? "warn"
                                                                           : "pass")
        << c.path;
  }
  auto r = tools::CorsCheck(env_, http("/api"));
  ASSERT_TRUE(r);
  EXPECT_EQ(At(At(At(*r, "preflight"), "headers"), "access-control-allow-origin").asText(),
            "https://cors-probe.invalid");
}

TEST_F(WebToolsTest, RobotsTxtParsesGroupsAndNamesProblems) {
  web_.server().Get("/robots.txt", [](const auto&, auto& res) {
    res.set_content(
        "User-agent: *\nDisallow: /private\nAllow: /private/open\n\nUser-agent: BadBot\n"
        "User-agent: OtherBot\nDisallow: /\nCrawl-delay: 10\nSitemap: https://web.test/s.xml\n"
        "Sitemap: /relative.xml\nNoindex: /x\nhost: web.test\njust words\n",
        "text/plain");
  });
  auto r = tools::RobotsTxt(env_, http("/anything"));
  ASSERT_TRUE(r) << r.error().message;
  const auto& groups = At(*r, "groups").asList();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(TextsOf(At(groups[1], "user_agents")),
            (std::vector<std::string>{"BadBot", "OtherBot"}));
  EXPECT_EQ(TextsOf(At(groups[0], "allow")), std::vector<std::string>{"/private/open"});
  EXPECT_EQ(At(groups[1], "crawl_delay").asText(), "10");
  EXPECT_EQ(TextsOf(At(*r, "sitemaps")).size(), 2u);
  EXPECT_EQ(TextsOf(At(*r, "problems")),
            (std::vector<std::string>{
                "line 10: the sitemap \"/relative.xml\" is not an absolute URL",
                "line 11: unknown field \"noindex\"", "line 13: \"just words\" has no colon"}));
  EXPECT_EQ(TextsOf(At(*r, "nonstandard")).size(), 1u);

  testnet::WebServer empty;
  auto missing = tools::RobotsTxt(env_, empty.url("web.test", "/"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(At(*missing, "verdict").asText(), "no robots.txt: crawlers may fetch everything");
  testnet::WebServer failing;
  failing.server().Get("/robots.txt", [](const auto&, auto& res) { res.status = 503; });
  auto down = tools::RobotsTxt(env_, failing.url("web.test", "/"));
  ASSERT_TRUE(down);
  EXPECT_TRUE(At(*down, "verdict").asText().starts_with("unreachable"));
}

}  // namespace
