// DNS and mail tools run from their dialogs in the real window, against the
// real service: a trace from a root server on loopback, a DKIM key and an
// SMTP server's STARTTLS with a DANE record, all on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "clientui/text.h"
#include "context/context.h"
#include "desktop_fixture.h"
#include "support/dns_tree.h"
#include "support/smtp_server.h"
#include "wire/display.h"

namespace e2e {
namespace {

using clientui::toQ;

class DnsMailE2E : public DesktopE2E {
 protected:
  void SetUp() override {
    smtp_ =
        std::make_unique<testnet::SmtpServer>(testnet::SmtpScript{.tlsName = "mx1.postbox.test"});
    tree_ = std::make_unique<testnet::DnsTree>(
        std::vector<std::string>{"_25._tcp.mx1.postbox.test. 300 IN TLSA 3 1 1 " +
                                 testnet::SpkiSha256(smtp_->certificateDer())});
    tree_->primary().Authenticate("postbox.test");
    ASSERT_NO_FATAL_FAILURE(DesktopE2E::SetUp());
    ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
    ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Tool Directory")));
  }

  std::string dnsServer() const override { return tree_->server(); }

  // The name servers and the mail server live on loopback (hence
  // --allow-private); the trace starts at the tree's root.
  std::vector<std::string> serviceArgs() const override {
    return {"--check-delay-ms",
            "0",
            "--allow-private",
            "--ns-port",
            std::to_string(tree_->port()),
            "--root-hints",
            tree_->rootHints(),
            "--smtp-port",
            std::to_string(smtp_->port())};
  }

  std::unique_ptr<testnet::SmtpServer> smtp_;  // both outlive the service
  std::unique_ptr<testnet::DnsTree> tree_;
};

// The line of an indented reply that holds `member`, or an empty text.
QString lineOf(const QString& shown, const QString& member) {
  for (const QString& line : shown.split(u'\n')) {
    if (line.startsWith(QStringLiteral("  \"") + member + QStringLiteral("\": "))) return line;
  }
  return {};
}

TEST_F(DnsMailE2E, TraceDkimAndStarttlsRunFromTheirDialogs) {
  struct Case {
    const char* id;
    const char* input;
    const char* status;   // the reply's "status" line, or null for a tool without one
    const char* verdict;  // a part of the reply's "verdict" line
  };
  const Case cases[] = {
      {"dns-trace", " www.dual.test. ", nullptr,
       "1 record from ns1.dual.test (127.0.0.1), after 2 referrals from the root."},
      {"dkim", "selector1._domainkey.good.test", "pass", "selector1: 2048-bit rsa"},
      {"smtp-starttls", "postbox.test", "pass", "each offers STARTTLS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QString shown = runToolInDialog(c.id, c.input);
    ASSERT_TRUE(shown.startsWith(QStringLiteral("{\n  \""))) << shown.toStdString();
    if (c.status) {
      EXPECT_EQ(
          lineOf(shown, QStringLiteral("status")),
          QStringLiteral("  \"status\": \"") + QString::fromUtf8(c.status) + QStringLiteral("\","));
    }
    EXPECT_TRUE(lineOf(shown, QStringLiteral("verdict")).contains(QString::fromUtf8(c.verdict)))
        << shown.toStdString();

    // The service's own answer to the same request, read with a client of
    // the test's: the same verdict (times differ from run to run).
    const auto truth = reference_->RunTool(context::Context::Background(), c.id,
                                           wire::TextMap{{"input", c.input}});
    ASSERT_TRUE(truth.has_value()) << truth.error().message;
    const auto display = wire::Display(*truth);
    ASSERT_TRUE(display.has_value());
    EXPECT_EQ(lineOf(shown, QStringLiteral("verdict")),
              lineOf(toQ(*display), QStringLiteral("verdict")));
  }
  // The mail server was greeted and asked for TLS, and never offered a message.
  for (const std::string& command : smtp_->commands()) {
    EXPECT_TRUE(command.starts_with("EHLO") || command == "STARTTLS") << command;
  }
}

}  // namespace
}  // namespace e2e
