#include "clientui/findings_view.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>

#include "clientui/box.h"
#include "clientui/labels.h"
#include "clientui/text.h"
#include "clientui/text_case.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"
#include "clientui/widgets/focus_label.h"
#include "clientui/widgets/label_text.h"
#include "clientui/widgets/selectable_label.h"
#include "clientui/widgets/status_badge.h"
#include "wire/display.h"

namespace clientui {

namespace {

QString summaryText(const client::ReportDetail& report) {
  const QString domain = toQ(report.Domain);
  if (report.Summary) {
    const auto& s = *report.Summary;
    return QStringLiteral("Domain: ") + domain + QStringLiteral("  |  Passed: ") +
           QString::number(s.Passed) + QStringLiteral("  |  Warnings: ") +
           QString::number(s.Warnings) + QStringLiteral("  |  Failures: ") +
           QString::number(s.Failures) + QStringLiteral("  |  Total Checks: ") +
           QString::number(s.TotalChecks) + QStringLiteral(" (") +
           QString::number(s.TotalDuration) + QStringLiteral("ms)");
  }
  return QStringLiteral("Report: ") + domain + QStringLiteral(" | Profile: ") +
         toQ(report.Profile) + QStringLiteral(" | Status: ") + simpleUpper(toQ(report.Status));
}

QWidget* checkCard(const engine::types::Result& result) {
  const StatusBadge badge = statusBadge(result.Status);
  const QString title = badge.text() + QStringLiteral(" [") + toQ(result.Category) +
                        QStringLiteral("] ") + toQ(result.ID) + QStringLiteral(" (") +
                        QString::number(result.DurationMs) + QStringLiteral("ms)");

  auto evidence = wire::Display(result.Evidence);
  auto* evidenceLabel = new SelectableLabel(evidence ? toQ(*evidence) : QString());
  evidenceLabel->setObjectName(QStringLiteral("evidence"));
  useFixedPitch(evidenceLabel);

  auto* explanation = new SelectableLabel(toQ(result.Explanation));
  explanation->setObjectName(QStringLiteral("explanation"));
  tipWhenCut(explanation);
  tipWhenCut(evidenceLabel);

  auto* accordion = new Accordion;
  accordion->addItem(QStringLiteral("Raw Evidence & Metadata"), evidenceLabel);
  // Every card has a header of that name; the description says whose it is.
  accordion->header(0)->setAccessibleDescription(title);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(explanation);
  column->addWidget(accordion);

  auto* card = new Card(title, toQ(result.Vantage), content);
  card->setTitleEmoji(badge.emoji);
  // Every text of the card can be selected; a right click on any of them
  // opens the findings area's menu for the card instead of a label's own.
  for (QLabel* label : std::initializer_list<QLabel*>{card->titleLabel(), card->subtitleLabel(),
                                                      explanation, evidenceLabel})
    label->setContextMenuPolicy(Qt::NoContextMenu);
  return card;
}

}  // namespace

void renderReportFindings(QWidget* box, const client::ReportDetail* report) {
  // The box is hidden while it fills: a child appended to a visible box is
  // shown later by one queued call each, and every one of them lays out the
  // whole box again, quadratic in the number of cards. Shown again, the box
  // shows its children and lays them out once.
  const bool wasShown = !box->isHidden();
  box->hide();
  clearBox(box);
  QLayout* layout = box->layout();
  if (!report) {
    layout->addWidget(makePlainLabel(QStringLiteral("No report findings available.")));
  } else {
    auto* summary = new FocusLabel(summaryText(*report));
    setBold(summary);
    tipWhenCut(summary);
    summary->setContextMenuPolicy(Qt::NoContextMenu);
    summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(summary);
    layout->addWidget(makeSeparator());
    for (const auto& result : report->Checks) layout->addWidget(checkCard(result));
  }
  if (wasShown) box->show();
  layout->activate();
  box->update();
}

}  // namespace clientui
