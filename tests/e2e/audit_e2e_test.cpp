// Domain audits from the Kestravin tab, against the real service: one run to
// its end, one refused by the service, one cancelled while it streams.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "audit_fixture.h"
#include "client/records.h"
#include "clientui/text.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"
#include "context/context.h"
#include "desktop_fixture.h"
#include "queue/progress_event.h"
#include "support/qt_wait.h"
#include "wire/display.h"

namespace e2e {
namespace {

using clientui::Card;
using clientui::toQ;
using testsupport::waitUntil;

// N and M of a status line "Running check N of M: ...", or nothing.
std::optional<std::pair<std::size_t, std::size_t>> runningCheck(const std::string& status) {
  constexpr std::string_view kHead = "Running check ";
  constexpr std::string_view kOf = " of ";
  if (!status.starts_with(kHead)) return std::nullopt;
  const char* p = status.data() + kHead.size();
  const char* end = status.data() + status.size();
  std::size_t n = 0;
  std::size_t m = 0;
  auto first = std::from_chars(p, end, n);
  if (first.ec != std::errc{} || !std::string_view(first.ptr, end).starts_with(kOf))
    return std::nullopt;
  auto second = std::from_chars(first.ptr + kOf.size(), end, m);
  if (second.ec != std::errc{}) return std::nullopt;
  return std::pair{n, m};
}

struct AuditCase {
  const char* typed;   // what the operator types
  const char* domain;  // what the service must receive
  const char* profile;
  const char* someBadge;  // a status one of the checks must have
};

// Test names in ctest show the case, not its bytes.
void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.domain << " / " << c.profile; }

class AuditRunE2E : public AuditE2E, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(AuditRunE2E, RunsToTheEndWithLiveProgressAndOneCardPerCheck) {
  const AuditCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(startAudit(QString::fromUtf8(c.typed), QString::fromUtf8(c.profile)));
  ASSERT_TRUE(waitUntil([&] { return tab_->run->isEnabled() && tab_->summary(); }, 20000))
      << "status: " << tab_->status->text().toStdString();
  EXPECT_FALSE(tab_->cancel->isEnabled());

  const client::ReportDetail report = fetchedReport();
  EXPECT_EQ(report.Domain, c.domain);
  EXPECT_EQ(report.Profile, c.profile);
  EXPECT_EQ(report.Status, "completed");
  ASSERT_FALSE(report.Checks.empty());

  // The event stream replays every event of the finished report: the bar
  // must have followed each percentage in order, and the status line shows
  // the last message.
  std::vector<queue::ProgressEvent> events;
  const auto streamed =
      reference_->StreamReportEvents(context::Context::Background(), report.ID,
                                     [&](queue::ProgressEvent e) { events.push_back(e); });
  ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
  std::vector<int> expectedBar{50};  // 0.05 at the press
  std::string lastMessage;
  for (const auto& e : events) {
    if (e.Percentage > 0) {
      expectedBar.push_back(
          static_cast<int>(std::lround(std::min(e.Percentage, std::int64_t{100}) * 10.0)));
    }
    if (!e.Message.empty()) lastMessage = e.Message;
  }
  expectedBar.push_back(1000);
  expectedBar.erase(std::unique(expectedBar.begin(), expectedBar.end()), expectedBar.end());
  EXPECT_EQ(bar_, expectedBar);
  EXPECT_TRUE(std::any_of(bar_.begin(), bar_.end(), [](int v) { return v > 50 && v < 1000; }))
      << "the bar never moved between start and end";
  EXPECT_EQ(tab_->status->text(), toQ(lastMessage));

  EXPECT_EQ(tab_->summary(), summaryText(report));
  ASSERT_NO_FATAL_FAILURE(expectCards(report.Checks));
  EXPECT_TRUE(std::any_of(report.Checks.begin(), report.Checks.end(),
                          [&](const auto& r) { return r.Status == c.someBadge; }))
      << "no check has the status " << c.someBadge;

  // The operator opens the raw evidence of the first check.
  auto* accordion = layoutChildren<Card>(tab_->findings).front()->findChild<clientui::Accordion*>();
  ASSERT_NE(accordion, nullptr);
  ASSERT_EQ(accordion->count(), 1);
  EXPECT_EQ(accordion->itemTitle(0), QStringLiteral("Raw Evidence & Metadata"));
  EXPECT_FALSE(accordion->detail(0)->isVisible());
  ASSERT_NO_FATAL_FAILURE(press(accordion->header(0)));
  EXPECT_TRUE(accordion->isOpen(0));
  EXPECT_TRUE(accordion->detail(0)->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Domains, AuditRunE2E,
                         ::testing::Values(
                             // typed with spaces around it: sent trimmed
                             AuditCase{"  example.com ", "example.com", "full", "pass"},
                             AuditCase{"bad_label.example.org", "bad_label.example.org", "historic",
                                       "warn"},
                             AuditCase{"mail.1", "mail.1", "modern", "fail"}),
                         [](const auto& info) { return std::string(info.param.profile); });

TEST_F(AuditE2E, ADomainTheServiceRefusesFailsToQueue) {
  const char* bad = "not a domain!";
  const auto refused = reference_->CreateReport(context::Context::Background(), bad, "full");
  ASSERT_FALSE(refused.has_value()) << "the service queued " << bad;

  ASSERT_NO_FATAL_FAILURE(startAudit(QString::fromUtf8(bad), QStringLiteral("full")));
  ASSERT_TRUE(waitUntil([&] { return tab_->run->isEnabled(); }));
  EXPECT_EQ(tab_->status->text(),
            QStringLiteral("Failed to queue report: ") + toQ(refused.error().message));
  EXPECT_FALSE(tab_->cancel->isEnabled());
  EXPECT_EQ(tab_->summary(), std::nullopt) << "the progress placeholder was replaced";
}

// A service slow enough that an audit can be caught while it streams.
class CancelE2E : public AuditE2E {
 protected:
  std::vector<std::string> serviceArgs() const override { return {"--check-delay-ms", "400"}; }

  // Starts an audit of `domain`, presses Cancel once its third check (or a
  // later one) runs, and waits for the final findings. Returns the number of
  // checks the audit announced.
  std::size_t cancelWhileStreaming(const QString& domain) {
    tab_->domain->clear();
    startAudit(domain, QStringLiteral("full"));
    if (HasFatalFailure()) return 0;

    // At least two checks are done once the third starts.
    std::optional<std::pair<std::size_t, std::size_t>> check;
    std::string status;
    const bool streaming = waitUntil(
        [&] {
          status = tab_->status->text().toStdString();
          check = runningCheck(status);
          return check && check->first >= 3;
        },
        20000);
    EXPECT_TRUE(streaming) << "status: " << status;
    if (!streaming) return 0;
    const std::size_t total = check->second;
    press(tab_->cancel);
    if (HasFatalFailure()) return 0;

    EXPECT_EQ(tab_->status->text(), QStringLiteral("Audit cancelled by user."));
    EXPECT_TRUE(tab_->run->isEnabled());
    EXPECT_FALSE(tab_->cancel->isEnabled());

    // The final findings still arrive after Cancel.
    EXPECT_TRUE(waitUntil([&] { return tab_->summary().has_value(); }, 20000))
        << "no findings after Cancel";
    EXPECT_EQ(bar_.back(), 1000);
    return total;
  }
};

TEST_F(CancelE2E, CancelWhileStreamingStopsTheReportAndShowsWhatRan) {
  const std::size_t total = cancelWhileStreaming(QStringLiteral("cancel-me.example.net"));
  ASSERT_GT(total, 0u);

  const auto id = waitForServiceWord(kFetchBefore, kFetchAfter);
  ASSERT_TRUE(id.has_value()) << service_->output();
  EXPECT_TRUE(waitForServiceLog("POST /api/v1/reports/" + *id + "/cancel 2"))
      << "no cancel request reached the service:\n"
      << service_->output();

  client::ReportDetail report;
  ASSERT_TRUE(waitUntil([&] {
    auto r = reference_->GetReport(context::Context::Background(), *id);
    if (r) report = *r;
    return r && report.Status == "cancelled";
  })) << "the service reports the status "
      << report.Status;
  EXPECT_LT(report.Checks.size(), total);

  // The desktop fetched the report as the cancel reached the service: its
  // cards are the checks that had run, in order.
  const std::vector<Card*> cards = layoutChildren<Card>(tab_->findings);
  ASSERT_GE(cards.size(), 2u);
  ASSERT_LE(cards.size(), report.Checks.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_TRUE(cards[i]->title().contains(QStringLiteral("] ") + toQ(report.Checks[i].ID) +
                                           QStringLiteral(" (")))
        << cards[i]->title().toStdString();
  }
  EXPECT_TRUE(tab_->summary()->contains(QStringLiteral("cancel-me.example.net")));
}

// The service answers a cancel with a last "cancelled" event of its own. The
// audit has stopped following the stream by then, so that event must not
// replace "Audit cancelled by user."; the final findings leave the line alone
// too. The race is lost only some of the time, so several audits are
// cancelled in a row.
TEST_F(CancelE2E, StatusLineKeepsTheCancelledTextAfterTheFinalFindings) {
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("audit " + std::to_string(round));
    const QString domain = QStringLiteral("round%1.example.net").arg(round);
    ASSERT_GT(cancelWhileStreaming(domain), 0u);
    ASSERT_TRUE(tab_->summary()->contains(domain));
    EXPECT_EQ(tab_->status->text(), QStringLiteral("Audit cancelled by user."));
  }
}

}  // namespace
}  // namespace e2e
