#pragma once

// The audit tab as the end-to-end tests drive it: its widgets, an audit
// typed and run with the mouse, the report the desktop fetched at the end,
// and the cards that must show it.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <string_view>
#include <vector>

#include "client/records.h"
#include "clientui/text.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"
#include "context/context.h"
#include "desktop_fixture.h"
#include "wire/display.h"

namespace e2e {

// The service logs the final fetch of a report as "GET /api/v1/reports/<id> 200".
inline constexpr std::string_view kFetchBefore = "GET /api/v1/reports/";
inline constexpr std::string_view kFetchAfter = " 200";

// The summary line the findings view shows for `r`.
inline QString summaryText(const client::ReportDetail& r) {
  if (!r.Summary) {
    return QStringLiteral("Report: ") + clientui::toQ(r.Domain) + QStringLiteral(" | Profile: ") +
           clientui::toQ(r.Profile) + QStringLiteral(" | Status: ") +
           clientui::toQ(r.Status).toUpper();
  }
  const auto& s = *r.Summary;
  return QStringLiteral("Domain: ") + clientui::toQ(r.Domain) + QStringLiteral("  |  Passed: ") +
         QString::number(s.Passed) + QStringLiteral("  |  Warnings: ") +
         QString::number(s.Warnings) + QStringLiteral("  |  Failures: ") +
         QString::number(s.Failures) + QStringLiteral("  |  Total Checks: ") +
         QString::number(s.TotalChecks) + QStringLiteral(" (") + QString::number(s.TotalDuration) +
         QStringLiteral("ms)");
}

// The audit tab's widgets, found by their object names.
struct AuditTab {
  QLineEdit* domain = nullptr;
  QComboBox* profile = nullptr;
  QPushButton* run = nullptr;
  QPushButton* cancel = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* status = nullptr;
  QWidget* findings = nullptr;

  explicit AuditTab(QWidget* window)
      : domain(window->findChild<QLineEdit*>(QStringLiteral("auditDomain"))),
        profile(window->findChild<QComboBox*>(QStringLiteral("auditProfile"))),
        run(window->findChild<QPushButton*>(QStringLiteral("auditRun"))),
        cancel(window->findChild<QPushButton*>(QStringLiteral("auditCancel"))),
        progress(window->findChild<QProgressBar*>(QStringLiteral("auditProgress"))),
        status(window->findChild<QLabel*>(QStringLiteral("auditStatus"))),
        findings(window->findChild<QWidget*>(QStringLiteral("findingsBox"))) {}

  bool complete() const {
    return domain && profile && run && cancel && progress && status && findings;
  }

  // The findings box holds the summary line (a label first, then a rule).
  std::optional<QString> summary() const {
    const auto labels = layoutChildren<QLabel>(findings);
    if (labels.empty()) return std::nullopt;
    const QString text = labels.front()->text();
    if (text == QStringLiteral("Audit in progress... streaming live findings."))
      return std::nullopt;
    return text;
  }
};

class AuditE2E : public DesktopE2E {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DesktopE2E::SetUp());
    ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
    ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Kestravin")));
    tab_.emplace(shell_->window);
    ASSERT_TRUE(tab_->complete()) << "an audit tab widget is missing";
    QObject::connect(tab_->progress, &QProgressBar::valueChanged, tab_->progress,
                     [this](int v) { bar_.push_back(v); });
  }

  // Types the domain, picks the profile and presses Run.
  void startAudit(const QString& typed, const QString& profile) {
    QTest::keyClicks(tab_->domain, typed);
    const int index = tab_->profile->findText(profile);
    ASSERT_GE(index, 0) << "no profile " << profile.toStdString();
    tab_->profile->setCurrentIndex(index);
    ASSERT_NO_FATAL_FAILURE(press(tab_->run));
    EXPECT_FALSE(tab_->run->isEnabled());
    EXPECT_TRUE(tab_->cancel->isEnabled());
    EXPECT_TRUE(tab_->progress->isVisible());
    EXPECT_TRUE(tab_->status->isVisible());
  }

  // The report the desktop fetched at the end of its audit (the first fetch
  // the service logged; one audit per test), read again from the service.
  client::ReportDetail fetchedReport() {
    const auto id = waitForServiceWord(kFetchBefore, kFetchAfter);
    EXPECT_TRUE(id.has_value()) << service_->output();
    if (!id) return {};
    auto report = reference_->GetReport(context::Context::Background(), *id);
    EXPECT_TRUE(report.has_value()) << report.error().message;
    return report ? *report : client::ReportDetail{};
  }

  // Each card shows one check of `checks`, in order: badge, category, ID and
  // duration in the title, vantage under it, explanation and evidence inside.
  void expectCards(const std::vector<engine::types::Result>& checks) {
    const std::vector<clientui::Card*> cards = layoutChildren<clientui::Card>(tab_->findings);
    ASSERT_EQ(cards.size(), checks.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const engine::types::Result& r = checks[i];
      SCOPED_TRACE(r.ID);
      EXPECT_EQ(cards[i]->title(), badgeText(r.Status) + QStringLiteral(" [") +
                                       clientui::toQ(r.Category) + QStringLiteral("] ") +
                                       clientui::toQ(r.ID) + QStringLiteral(" (") +
                                       QString::number(r.DurationMs) + QStringLiteral("ms)"));
      EXPECT_EQ(cards[i]->subtitle(), clientui::toQ(r.Vantage));
      // The card's content: the explanation, then the accordion of the evidence.
      const auto labels = layoutChildren<QLabel>(cards[i]->content());
      const auto accordions = layoutChildren<clientui::Accordion>(cards[i]->content());
      ASSERT_EQ(labels.size(), 1u);
      ASSERT_EQ(accordions.size(), 1u);
      const QLabel* explanation = labels.front();
      const auto* evidence = qobject_cast<const QLabel*>(accordions.front()->detail(0));
      ASSERT_NE(evidence, nullptr);
      EXPECT_EQ(explanation->text(), clientui::toQ(r.Explanation));
      const auto display = wire::Display(r.Evidence);
      ASSERT_TRUE(display.has_value());
      EXPECT_EQ(evidence->text(), clientui::toQ(*display));
    }
  }

  std::optional<AuditTab> tab_;
  std::vector<int> bar_;  // every value the progress bar took
};

}  // namespace e2e
