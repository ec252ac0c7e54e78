// The mail tools against the local DNS responder, an SMTP fixture and a web
// server for MTA-STS policies: each on a good, a broken and a missing setup.
#include "service/tools/mail/mail_tools.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "service/tools/dns/dns_tools.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/registry.h"
#include "service/tools/web/web_tools.h"
#include "support/dns_responder.h"
#include "support/expect_reply.h"
#include "support/fixture_zones.h"
#include "support/reply_access.h"
#include "support/smtp_server.h"
#include "support/test_env.h"
#include "support/tls_web_server.h"
#include "support/tool_zones.h"
#include "support/web_server.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using testnet::At;
using testnet::TextsOf;

struct Case {
  const char* id;
  const char* input;
  const char* status;
  const char* verdict;  // a part of the reply's "verdict"
};

void expectCases(const Env& env, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.input + "\"");
    testnet::ExpectReply(tools::Find(c.id)->run(env, c.input), c.status, c.verdict);
  }
}

class MailToolsTest : public ::testing::Test {
 protected:
  MailToolsTest() {
    web_.server().Get("/.well-known/mta-sts.txt",
                      [](const httplib::Request& req, httplib::Response& res) {
                        const std::string host = req.get_header_value("Host");
                        if (host.starts_with("mta-sts.good.test")) {
                          res.set_content(testnet::kGoodStsPolicy, "text/plain");
                        } else if (host.starts_with("mta-sts.broken.test")) {
                          res.set_content(testnet::kBrokenStsPolicy, "text/plain");
                        } else {
                          res.status = 404;
                        }
                      });
    const int port = web_.port();
    env_.mtaStsPolicyUrl = [port](std::string_view d) {
      return "http://mta-sts." + std::string(d) + ":" + std::to_string(port) +
             "/.well-known/mta-sts.txt";
    };
  }
  testnet::DnsResponder dns_{testnet::PrimaryZones()};
  testnet::WebServer web_;
  Env env_ = testnet::LocalEnv(dns_.server());
};

TEST_F(MailToolsTest, LookupsAndPolicies) {
  expectCases(
      env_,
      {
          {"mx-lookup", "good.test", "pass", "1 MX host, each with an address"},
          {"mx-lookup", "broken.test", "warn", "MX host nowhere.broken.test has no address"},
          {"mx-lookup", "missing.test", "warn", "No MX records"},
          {"mx-lookup", "nomail.test", "info", "null MX"},
          {"dkim", "selector1._domainkey.good.test", "pass",
           "1 DKIM key for good.test: selector1: 2048-bit rsa"},
          {"dkim", "good.test ed", "pass", "ed: 256-bit ed25519"},
          {"dkim", "https://good.test/", "pass", "selector1: 2048-bit rsa"},
          {"dkim", "broken.test", "warn", "default: 1024-bit rsa, testing; k1: revoked"},
          {"dkim", "broken.test bad", "fail", "unusable: p= holds no RSA public key"},
          {"dkim", "missing.test", "warn", "No DKIM key under any of the 22 common selectors"},
          {"bimi", "good.test", "pass", "under an enforcing DMARC policy"},
          {"bimi", "broken.test", "fail", "l= tag must be an https URL of an SVG logo"},
          {"bimi", "missing.test", "info", "No BIMI record"},
          {"mta-sts", "good.test", "pass", "enforce mode, covering every MX host"},
          {"mta-sts", "broken.test", "fail", "matches no mx line"},
          {"mta-sts", "missing.test", "warn", "No MTA-STS record"},
          {"tls-rpt", "good.test", "pass", "TLS-RPT reports go to mailto:tls@good.test"},
          {"tls-rpt", "broken.test", "fail", "is neither mailto: nor https:"},
          {"tls-rpt", "missing.test", "warn", "No TLS-RPT record"},
      });
}

// A zone that answers SERVFAIL hides its records; it does not lack them.
TEST_F(MailToolsTest, ARecordThatCouldNotBeLookedUpIsNotAMissingOne) {
  dns_.ServFailZone("down.test");
  expectCases(
      env_,
      {
          {"spf", "down.test", "fail",
           "The SPF record of down.test could not be looked up: DNS query down.test TXT: "
           "SERVFAIL"},
          {"dmarc", "down.test", "fail", "The DMARC record of down.test could not be looked up"},
          {"mx-lookup", "down.test", "fail", "could not be looked up"},
          {"dkim", "down.test", "fail",
           "The keys under the 22 common selectors of down.test could not be looked up"},
          {"dkim", "s1._domainkey.down.test", "fail",
           "The DKIM key at s1._domainkey.down.test could not be looked up: DNS "
           "query s1._domainkey.down.test TXT: SERVFAIL"},
      });
}

// The logo a BIMI record names is fetched: one that is not there shows in
// no mail client.
TEST(BimiLogo, ALogoThatIsNotThereFails) {
  testnet::TlsWebServer web({.dnsName = "logo.test"});
  web.server().Get("/logo.svg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml");
  });
  const auto zone = [&](const std::string& d, const std::string& path) {
    return std::vector<std::string>{
        d + ". 300 IN A 127.0.0.1",
        "_dmarc." + d + ". 300 IN TXT \"v=DMARC1; p=reject\"",
        "default._bimi." + d + ". 300 IN TXT \"v=BIMI1; l=" + web.url(d, path) + "\"",
    };
  };
  auto records = zone("logo.test", "/logo.svg");
  for (auto& r : zone("nologo.test", "/gone.svg")) records.push_back(r);
  testnet::DnsResponder dns(records);
  Env env = testnet::LocalEnv(dns.server());
  env.verifyTls = false;  // the fixture's certificate is self-signed
  expectCases(env, {
                       {"bimi", "logo.test", "pass", "under an enforcing DMARC policy."},
                       {"bimi", "nologo.test", "fail", "The BIMI logo URL answered HTTP 404"},
                   });
  web.server().stop();
  expectCases(env, {{"bimi", "logo.test", "warn", "The BIMI logo could not be fetched"}});
}

TEST_F(MailToolsTest, ThePolicyToolsGiveTheWholeEvidenceOfTheirCheck) {
  auto r = tools::Find("mta-sts")->run(env_, "good.test");
  ASSERT_TRUE(r);
  EXPECT_EQ(At(*r, "id").asText(), "20261221T0000");
  EXPECT_EQ(At(*r, "http_status").asNumber(), 200);
  EXPECT_EQ(TextsOf(At(At(*r, "policy"), "mx")), std::vector<std::string>{"mx1.good.test"});
  auto mx = tools::Find("mx-lookup")->run(env_, "missing.test");
  ASSERT_TRUE(mx);
  EXPECT_EQ(TextsOf(At(At(*mx, "implicit_mx"), "addresses")),
            std::vector<std::string>{"192.0.2.30"});
}

TEST_F(MailToolsTest, DkimJudgesEachTagOfTheKey) {
  auto r = tools::Find("dkim")->run(env_, "broken.test default");
  ASSERT_TRUE(r);
  const auto& key = At(*r, "keys").asList().at(0);
  EXPECT_EQ(At(key, "bits").asNumber(), 1024);
  EXPECT_TRUE(At(key, "testing").asBool());
  EXPECT_EQ(TextsOf(At(key, "hashes")), std::vector<std::string>{"sha1"});
  const auto warnings = TextsOf(At(key, "warnings"));
  EXPECT_EQ(warnings.size(), 3u);  // the size, SHA-1 and the testing flag
}

// The SMTP tools: a mail server on 127.0.0.1 is every MX host, reached on
// the fixture's port.
class SmtpToolsTest : public ::testing::Test {
 protected:
  static std::vector<std::string> zones(const std::vector<std::string>& extra) {
    auto z = testnet::PrimaryZones();
    z.insert(z.end(), extra.begin(), extra.end());
    return z;
  }
  Env envFor(const testnet::DnsResponder& dns, const testnet::SmtpServer& smtp) {
    Env env = testnet::LocalEnv(dns.server());
    env.tools.smtpPort = smtp.port();
    return env;
  }
  // One run of a tool, with the SMTP server every MX host is.
  struct Row {
    testnet::SmtpServer* server;
    const char* input;
    const char* status;
    const char* verdict;
  };
  void expectRows(const char* id, const testnet::DnsResponder& dns, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.input);
      testnet::ExpectReply(tools::Find(id)->run(envFor(dns, *row.server), row.input), row.status,
                           row.verdict);
    }
  }
};

TEST_F(SmtpToolsTest, BannerGreetingsAndTheirFaults) {
  testnet::SmtpServer tls({.tlsName = "mx1.postbox.test"});
  testnet::SmtpServer plain({.extensions = {"PIPELINING", "8BITMIME"}});
  testnet::SmtpServer refusing({.greeting = "554 5.7.1 go away"});
  testnet::DnsResponder dns(zones({}));
  const std::vector<Row> rows{
      {&tls, "postbox.test", "pass",
       "mx1.postbox.test greets \"220 mx.test ESMTP ready\" and offers 4 extensions, STARTTLS "
       "among them"},
      {&plain, "plain.test", "warn", "offers 2 extensions, but not STARTTLS"},
      {&refusing, "postbox.test", "fail", "the server refuses the connection with 554"},
      {&tls, "nomail.test", "info", "null MX"},
  };
  expectRows("smtp-banner", dns, rows);
  // A host:port names the one server; no message is ever offered.
  auto direct =
      tools::Find("smtp-banner")
          ->run(testnet::LocalEnv(dns.server()), "127.0.0.1:" + std::to_string(plain.port()));
  ASSERT_TRUE(direct) << direct.error().message;
  EXPECT_EQ(At(*direct, "status").asText(), "warn");
  for (const auto* server : {&tls, &plain}) {
    const auto commands = server->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_TRUE(commands.front().starts_with("EHLO [127.0.0.1]")) << commands.front();
    for (const std::string& c : commands) {
      EXPECT_FALSE(c.starts_with("MAIL") || c.starts_with("RCPT") || c.starts_with("DATA")) << c;
    }
  }
}

TEST_F(SmtpToolsTest, NoServerAndAnInternalMxHost) {
  testnet::SmtpServer smtp;
  testnet::DnsResponder dns(zones({}));
  Env env = envFor(dns, smtp);
  env.tools.smtpPort = 1;  // nothing listens there
  auto none = tools::Find("smtp-banner")->run(env, "bare.test");
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_EQ(At(*none, "status").asText(), "fail");
  EXPECT_TRUE(At(*none, "implicit_mx").asBool());
  EXPECT_NE(At(*none, "verdict").asText().find("No mail server greeted: bare.test: connect: "),
            std::string::npos);
  for (const char* id : {"smtp-banner", "smtp-starttls"}) {
    auto refused = tools::Find(id)->run(env, "private.test");
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().kind, wire::ErrorKind::kRefused) << refused.error().message;
  }
}

TEST_F(SmtpToolsTest, StarttlsCertificateNameExpiryAndDane) {
  testnet::SmtpServer good({.tlsName = "mx1.postbox.test"});
  testnet::SmtpServer other({.tlsName = "mx1.postbox.test"});  // a different key
  testnet::SmtpServer expired({.tlsName = "mx.plain.test", .tlsDays = -1});
  testnet::SmtpServer wrongName({.tlsName = "elsewhere.test"});
  testnet::SmtpServer noTls({.extensions = {"PIPELINING"}});
  const std::string tlsa =
      "_25._tcp.mx1.postbox.test. 300 IN TLSA 3 1 1 " + testnet::SpkiSha256(good.certificateDer());
  testnet::DnsResponder dns(zones({tlsa}));
  dns.Authenticate("postbox.test");
  const std::vector<Row> rows{
      {&good, "postbox.test", "pass", "offers STARTTLS with a certificate it can be trusted by"},
      {&other, "postbox.test", "fail", "no TLSA record matches the certificate"},
      {&expired, "plain.test", "fail", "the certificate has expired"},
      {&wrongName, "plain.test", "warn", "the certificate chain is not trusted"},
      {&noTls, "plain.test", "fail", "STARTTLS is not offered"},
  };
  expectRows("smtp-starttls", dns, rows);
  auto r = tools::Find("smtp-starttls")->run(envFor(dns, good), "postbox.test");
  ASSERT_TRUE(r);
  const auto& host = At(*r, "hosts").asList().at(0);
  EXPECT_EQ(At(At(host, "tls"), "protocol").asText(), "TLSv1.3");
  EXPECT_TRUE(At(At(host, "tls"), "name_matches").asBool());
  EXPECT_EQ(At(At(At(host, "tls"), "certificate"), "names").asList().size(), 1u);
  const auto& dane = At(host, "dane");
  EXPECT_TRUE(At(dane, "matched").asBool());
  EXPECT_TRUE(At(dane, "authenticated").asBool());
  EXPECT_EQ(At(At(dane, "records").asList().at(0), "usage_name").asText(), "DANE-EE");
  // A TLSA lookup answered SERVFAIL could not be looked up: no "no records".
  dns.ServFail("_25._tcp.mx.plain.test");
  auto hidden = tools::Find("smtp-starttls")->run(envFor(dns, expired), "plain.test");
  ASSERT_TRUE(hidden);
  const auto& hiddenDane = At(At(*hidden, "hosts").asList().at(0), "dane");
  ASSERT_FALSE(At(hiddenDane, "error").isNull());
  EXPECT_EQ(At(hiddenDane, "error").asText(), "DNS query _25._tcp.mx.plain.test TLSA: SERVFAIL");
  auto wrong = tools::Find("smtp-starttls")->run(envFor(dns, wrongName), "plain.test");
  ASSERT_TRUE(wrong);
  const auto problems = TextsOf(At(At(*wrong, "hosts").asList().at(0), "problems"));
  EXPECT_NE(
      std::find(problems.begin(), problems.end(), "the certificate does not name mx.plain.test"),
      problems.end());
}

}  // namespace
