// Audits of the fixture domains with real DNS checks, from the Kestravin tab:
// the service asks a test DNS responder on 127.0.0.1 that serves the
// fixture zones and is every name server they delegate to, so each card's
// badge and explanation come from real answers and nothing leaves the machine.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/records.h"
#include "clientui/text.h"
#include "clientui/widgets/card.h"
#include "context/context.h"
#include "desktop_fixture.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "support/qt_wait.h"

namespace e2e {
namespace {

using clientui::Card;
using clientui::toQ;
using testsupport::waitUntil;

// One card as the operator must see it. Network checks are seen from the
// test's resolver, the name checks locally.
struct CardCase {
  const char* id;
  const char* category;
  const char* status;
  const char* explains;  // a substring of the explanation
  bool network;
};

struct FixtureAudit {
  const char* domain;
  const char* profile;
  std::vector<CardCase> cards;  // in the order of the report
  int passed, warnings, failures;
};

void PrintTo(const FixtureAudit& a, std::ostream* os) { *os << a.domain << " / " << a.profile; }

const std::vector<CardCase> kNameChecks{
    {"name-length", "syntax", "pass", "-octet limit of DNS", false},
    {"label-length", "syntax", "pass", "", false},
    {"label-characters", "syntax", "pass", "", false},
    {"tld-present", "syntax", "pass", "", false},
};

std::vector<CardCase> concat(std::vector<CardCase> a, const std::vector<CardCase>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const FixtureAudit kGoodHistoric{
    "good.test",
    "historic",
    concat(kNameChecks,
           {
               {"ns", "dns", "pass", "2 name servers, all answering", true},
               {"soa", "dns", "pass", "within the usual ranges", true},
               {"mx", "mail", "pass", "1 MX host, each with an address", true},
               {"spf", "mail", "pass", "ending in -all, with 2 of 10", true},
               {"mx-reverse-dns", "mail", "pass", "resolves back", true},
           }),
    9,
    0,
    0};

// Only the "modern" checks for broken.test: its second name server sits at
// 10.0.0.53, and with --allow-private the "ns" check would send it a query
// off the machine. The one connection "modern" makes is the MTA-STS policy
// fetch from mta-sts.broken.test, which resolves to 127.0.0.1.
const FixtureAudit kBrokenModern{
    "broken.test",
    "modern",
    concat(concat(kNameChecks,
                  {
                      {"idn-form", "idn", "pass", "plain ASCII", false},
                      {"reserved-hyphens", "syntax", "pass", "", false},
                  }),
           {
               {"dmarc", "mail", "fail", "p=bogus", true},
               {"mta-sts", "mail", "fail", "MTA-STS policy", true},
               {"tls-rpt", "mail", "fail", "ftp://", true},
               {"dnssec", "dns", "fail", "no RRSIG covers the DNSKEY set", true},
               {"caa", "dns", "fail", "(tbs)", true},
               {"ipv6", "dns", "warn", "Neither", true},
               {"bimi", "mail", "fail", "https URL of an SVG", true},
           }),
    6,
    1,
    6};

class FixtureAuditE2E : public DesktopE2E, public ::testing::WithParamInterface<FixtureAudit> {
 protected:
  void SetUp() override {
    zones_ = std::make_unique<testnet::DnsResponder>(testnet::AllZones());
    ASSERT_NO_FATAL_FAILURE(DesktopE2E::SetUp());
    ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
    ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Kestravin")));
  }

  std::string dnsServer() const override { return zones_->server(); }

  // The fixture zones' name servers live on 127.0.0.1 (hence --allow-private)
  // and answer on the responder's port.
  std::vector<std::string> serviceArgs() const override {
    return {"--check-delay-ms", "0", "--allow-private", "--ns-port",
            std::to_string(zones_->port())};
  }

  std::unique_ptr<testnet::DnsResponder> zones_;  // outlives the service
};

TEST_P(FixtureAuditE2E, CardsShowTheVerdictsOfTheRealChecks) {
  const FixtureAudit& a = GetParam();
  QWidget* window = shell_->window;
  auto* domain = window->findChild<QLineEdit*>(QStringLiteral("auditDomain"));
  auto* profile = window->findChild<QComboBox*>(QStringLiteral("auditProfile"));
  auto* run = window->findChild<QPushButton*>(QStringLiteral("auditRun"));
  auto* status = window->findChild<QLabel*>(QStringLiteral("auditStatus"));
  auto* findings = window->findChild<QWidget*>(QStringLiteral("findingsBox"));
  ASSERT_TRUE(domain && profile && run && status && findings) << "an audit tab widget is missing";

  QTest::keyClicks(domain, QString::fromUtf8(a.domain));
  const int index = profile->findText(QString::fromUtf8(a.profile));
  ASSERT_GE(index, 0) << "no profile " << a.profile;
  profile->setCurrentIndex(index);
  ASSERT_NO_FATAL_FAILURE(press(run));

  // Done once Run is back and the findings box holds the summary line first.
  const auto summary = [&]() -> std::optional<QString> {
    const auto labels = layoutChildren<QLabel>(findings);
    if (labels.empty() || !labels.front()->text().startsWith(QStringLiteral("Domain: "))) {
      return std::nullopt;
    }
    return labels.front()->text();
  };
  ASSERT_TRUE(waitUntil([&] { return run->isEnabled() && summary(); }, 30000))
      << "status: " << status->text().toStdString() << "\n"
      << service_->output();

  // The report the desktop fetched at the end, read again for its duration.
  const auto id = waitForServiceWord("GET /api/v1/reports/", " 200");
  ASSERT_TRUE(id.has_value()) << service_->output();
  const auto report = reference_->GetReport(context::Context::Background(), *id);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  ASSERT_TRUE(report->Summary.has_value());
  EXPECT_EQ(report->Status, "completed");

  const QString counts = QStringLiteral(
                             "Domain: %1  |  Passed: %2  |  Warnings: %3  |  Failures: %4"
                             "  |  Total Checks: %5 (")
                             .arg(QString::fromUtf8(a.domain))
                             .arg(a.passed)
                             .arg(a.warnings)
                             .arg(a.failures)
                             .arg(static_cast<int>(a.cards.size()));
  EXPECT_EQ(summary(),
            counts + QString::number(report->Summary->TotalDuration) + QStringLiteral("ms)"));

  const QString resolver = QStringLiteral("dns ") + toQ(zones_->server());
  const std::vector<Card*> cards = layoutChildren<Card>(findings);
  ASSERT_EQ(cards.size(), a.cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const CardCase& c = a.cards[i];
    SCOPED_TRACE(c.id);
    const QString head = badgeText(c.status) + QStringLiteral(" [") +
                         QString::fromUtf8(c.category) + QStringLiteral("] ") +
                         QString::fromUtf8(c.id) + QStringLiteral(" (");
    EXPECT_TRUE(cards[i]->title().startsWith(head) &&
                cards[i]->title().endsWith(QStringLiteral("ms)")))
        << cards[i]->title().toStdString() << "\n    expected: " << head.toStdString() << "...ms)";
    EXPECT_EQ(cards[i]->subtitle(), c.network ? resolver : QStringLiteral("local"));
    const auto labels = layoutChildren<QLabel>(cards[i]->content());
    ASSERT_FALSE(labels.empty());
    EXPECT_TRUE(labels.front()->text().contains(QString::fromUtf8(c.explains)))
        << labels.front()->text().toStdString();
  }

  // The verdicts came from our responder, over UDP or TCP.
  EXPECT_GT(zones_->udpQueries() + zones_->tcpQueries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureAuditE2E, ::testing::Values(kGoodHistoric, kBrokenModern),
                         [](const auto& info) {
                           return std::string(info.param.domain == std::string("good.test")
                                                  ? "Good"
                                                  : "Broken") +
                                  "_" + info.param.profile;
                         });

}  // namespace
}  // namespace e2e
