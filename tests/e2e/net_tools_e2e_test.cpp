// Network tools run from their dialogs in the real window, against the real
// service and fixtures on 127.0.0.1: a web server with a redirect, a WHOIS
// responder, and ICMP echo to loopback.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "clientui/text.h"
#include "desktop_fixture.h"
#include "support/dns_responder.h"
#include "support/web_server.h"
#include "support/whois_responder.h"

namespace e2e {
namespace {

class NetToolsE2E : public DesktopE2E {
 protected:
  void SetUp() override {
    zones_ = std::make_unique<testnet::DnsResponder>(
        std::vector<std::string>{"web.test. 60 IN A 127.0.0.1"});
    web_ = std::make_unique<testnet::WebServer>();
    web_->server().Get("/start", [](const auto&, auto& res) { res.set_redirect("/end", 302); });
    web_->server().Get("/end",
                       [](const auto&, auto& res) { res.set_content("end", "text/plain"); });
    whois_ = std::make_unique<testnet::WhoisResponder>([](const std::string& q) {
      return "Domain Name: " + q +
             "\r\nRegistrar: Example Registrar\r\n"
             "Creation Date: 2001-02-03T04:05:06Z\r\n";
    });
    ASSERT_NO_FATAL_FAILURE(DesktopE2E::SetUp());
    ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
    ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Tool Directory")));
  }

  std::string dnsServer() const override { return zones_->server(); }

  // The fixtures live on 127.0.0.1, which only --allow-private lets the tools reach.
  std::vector<std::string> serviceArgs() const override {
    return {"--allow-private", "--whois-server", whois_->server()};
  }

  std::unique_ptr<testnet::DnsResponder> zones_;  // outlive the service
  std::unique_ptr<testnet::WebServer> web_;
  std::unique_ptr<testnet::WhoisResponder> whois_;
};

TEST_F(NetToolsE2E, RedirectsWhoisAndPingRunFromTheirDialogs) {
  struct Case {
    std::string id, input;
    std::vector<std::string> lines;  // lines the indented reply holds
  };
  const std::string end = web_->url("web.test", "/end");
  const Case cases[] = {
      {"http-redirects",
       web_->url("web.test", "/start"),
       {"  \"final_url\": \"" + end + "\",", "  \"redirects\": 1,"}},
      {"whois",
       "good.test",
       {"    \"registrar\": \"Example Registrar\"", "  \"query\": \"good.test\","}},
      {"ping", "127.0.0.1", {"  \"received\": 4,", "  \"loss_percent\": 0,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QString shown = runToolInDialog(c.id, c.input);
    ASSERT_TRUE(shown.startsWith(QStringLiteral("{\n"))) << shown.toStdString();
    const QStringList lines = shown.split(u'\n');
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(lines.contains(QString::fromStdString(line))) << line << "\n"
                                                                << shown.toStdString();
    }
  }
}

}  // namespace
}  // namespace e2e
