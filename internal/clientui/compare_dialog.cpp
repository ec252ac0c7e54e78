#include "clientui/compare_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/domain_reports.h"
#include "clientui/background.h"
#include "clientui/labels.h"
#include "clientui/report_time.h"
#include "clientui/text.h"
#include "clientui/widgets/status_badge.h"
#include "export/compare.h"

namespace clientui {

namespace {

// The earlier report of `current`'s domain, fetched in full. Blocks; any thread.
CompareDialog::Found findPrevious(const client::ClientHandle& client,
                                  const client::ReportDetail& current) {
  const context::Context ctx = context::Context::Background();
  auto listed = client::ReportsOfDomain(*client, ctx, current.Domain, 1, current.ID);
  if (!listed) return {std::nullopt, "Could not list the reports: " + listed.error().message};
  if (!*listed) {
    return {std::nullopt,
            "This service does not list its reports, so no earlier report can be found."};
  }
  if ((*listed)->empty()) return {std::nullopt, "No earlier report of " + current.Domain + "."};
  auto previous = client->GetReport(ctx, (*listed)->front().ID);
  if (!previous) {
    return {std::nullopt,
            "Could not fetch report " + (*listed)->front().ID + ": " + previous.error().message};
  }
  return {std::move(*previous), {}};
}

// The status's word in its cell, its emoji as the cell's icon: item text
// cannot be drawn in the colour-emoji font.
void setStatus(QTreeWidgetItem* item, int column, const std::string& status) {
  if (status.empty()) {
    item->setText(column, QStringLiteral("\u2014"));
    return;
  }
  const StatusBadge badge = statusBadge(status);
  item->setText(column, badge.word);
  const QTreeWidget* tree = item->treeWidget();
  item->setIcon(column, QIcon(emojiPixmap(badge.emoji, tree->font(), tree->devicePixelRatioF())));
}

}  // namespace

CompareDialog::CompareDialog(QWidget* parent, client::ClientHandle client,
                             client::ReportDetail current)
    : QDialog(parent), current_(std::move(current)) {
  setObjectName(QStringLiteral("compareDialog"));
  setWindowTitle(QStringLiteral("Compare with the previous report"));
  setAttribute(Qt::WA_DeleteOnClose);

  heading_ = makePlainLabel(QStringLiteral("Looking for the previous report of ") +
                            toQ(current_.Domain) + QStringLiteral("..."));
  heading_->setObjectName(QStringLiteral("compareHeading"));
  heading_->setWordWrap(true);

  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("compareList"));
  list_->setAccessibleName(QStringLiteral("Changes"));
  list_->setRootIsDecorated(false);
  list_->setWordWrap(true);
  list_->setHeaderLabels({QStringLiteral("Change"), QStringLiteral("Check"),
                          QStringLiteral("Before"), QStringLiteral("After"),
                          QStringLiteral("Explanation")});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);

  copy_ = new QPushButton(QStringLiteral("Copy as Markdown"));
  copy_->setObjectName(QStringLiteral("compareCopy"));
  copy_->setAutoDefault(false);
  copy_->setEnabled(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->addButton(copy_, QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (comparison_) {
      QGuiApplication::clipboard()->setText(toQ(report_export::ComparisonMarkdown(*comparison_)));
    }
  });

  auto* column = new QVBoxLayout(this);
  column->addWidget(heading_);
  column->addWidget(list_, 1);
  column->addWidget(buttons);
  resize(820, 420);

  if (!client) {
    showFound(Found{std::nullopt, "Connect to a service first: the reports are kept there."});
    return;
  }
  runThenDeliver(
      this, [client, current = current_] { return findPrevious(client, current); },
      [this](const Found& found) { showFound(found); });
}

CompareDialog::~CompareDialog() = default;

void CompareDialog::showFound(const Found& found) {
  if (!found.previous) {
    heading_->setText(toQ(found.sentence));
    return;
  }
  comparison_ = std::make_unique<report_export::Comparison>(
      report_export::Compare(*found.previous, current_));
  const QString from = toQ(found.previous->ID) +
                       (found.previous->CreatedAt.IsZero()
                            ? QString()
                            : QStringLiteral(" of ") + reportTimeText(found.previous->CreatedAt));
  if (comparison_->changes.empty()) {
    heading_->setText(QStringLiteral("Nothing changed since report ") + from + QStringLiteral("."));
  } else {
    heading_->setText(QString::number(comparison_->changes.size()) +
                      QStringLiteral(" changes since report ") + from + QStringLiteral("."));
  }
  for (const report_export::CheckChange& c : comparison_->changes) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, toQ(report_export::ChangeWord(c.kind)));
    item->setText(1, toQ(c.id));
    setStatus(item, 2, c.before);
    setStatus(item, 3, c.after);
    QString explanation =
        toQ(c.kind == report_export::ChangeKind::kGone ? c.beforeExplanation : c.afterExplanation);
    if (c.explanationChanged) {
      explanation = QStringLiteral("was: ") + toQ(c.beforeExplanation) + QStringLiteral("\nnow: ") +
                    explanation;
    }
    if (c.evidenceChanged) explanation += QStringLiteral("\n(evidence changed)");
    item->setText(4, explanation);
    item->setToolTip(4, explanation);
  }
  copy_->setEnabled(true);
}

}  // namespace clientui
