#include "clientui/findings_view.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "clientui/text.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"
#include "clientui/widgets/status_badge.h"
#include "wire/display.h"

namespace clientui {

namespace {

QLabel* plainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  return label;
}

QFrame* separator() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Upper-cases code point by code point (simple case mapping), so the text
// keeps its length in characters ("ß" stays "ß").
QString upperEachChar(const QString& text) {
  QList<uint> points = text.toUcs4();
  for (uint& p : points) p = QChar::toUpper(p);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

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
         toQ(report.Profile) + QStringLiteral(" | Status: ") + upperEachChar(toQ(report.Status));
}

QWidget* checkCard(const engine::types::Result& result) {
  const StatusBadge badge = statusBadge(result.Status);
  const QString title = badge.text() + QStringLiteral(" [") + toQ(result.Category) +
                        QStringLiteral("] ") + toQ(result.ID) + QStringLiteral(" (") +
                        QString::number(result.DurationMs) + QStringLiteral("ms)");

  auto evidence = wire::Display(result.Evidence);
  auto* evidenceLabel = plainLabel(evidence ? toQ(*evidence) : QString());
  evidenceLabel->setObjectName(QStringLiteral("evidence"));

  auto* explanation = plainLabel(toQ(result.Explanation));
  explanation->setObjectName(QStringLiteral("explanation"));

  auto* accordion = new Accordion;
  accordion->addItem(QStringLiteral("Raw Evidence & Metadata"), evidenceLabel);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(explanation);
  column->addWidget(accordion);

  auto* card = new Card(title, toQ(result.Vantage), content);
  card->setTitleEmoji(badge.emoji);
  return card;
}

}  // namespace

void clearBox(QWidget* box) {
  QLayout* layout = box->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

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
    layout->addWidget(plainLabel(QStringLiteral("No report findings available.")));
  } else {
    auto* summary = plainLabel(summaryText(*report));
    summary->setObjectName(QStringLiteral("summary"));
    QFont bold = summary->font();
    bold.setBold(true);
    summary->setFont(bold);
    layout->addWidget(summary);
    layout->addWidget(separator());
    for (const auto& result : report->Checks) layout->addWidget(checkCard(result));
  }
  if (wasShown) box->show();
  layout->activate();
  box->update();
}

}  // namespace clientui
