#include "clientui/earlier_reports_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "clientui/background.h"
#include "clientui/labels.h"
#include "clientui/report_time.h"
#include "clientui/text.h"
#include "clientui/text_case.h"
#include "export/summary.h"

namespace clientui {

namespace {

constexpr int kIdRole = Qt::UserRole;

}  // namespace

EarlierReportsDialog::EarlierReportsDialog(QWidget* parent, client::ClientHandle client,
                                           OpenHandler open)
    : QDialog(parent), client_(std::move(client)), open_(std::move(open)) {
  setObjectName(QStringLiteral("earlierReportsDialog"));
  setWindowTitle(QStringLiteral("Open an earlier report"));
  setAttribute(Qt::WA_DeleteOnClose);

  filter_ = new QLineEdit;
  filter_->setObjectName(QStringLiteral("earlierFilter"));
  filter_->setPlaceholderText(QStringLiteral("Filter by domain"));
  filter_->setAccessibleName(QStringLiteral("Filter by domain"));
  filter_->setClearButtonEnabled(true);

  list_ = new QTreeWidget;
  list_->setObjectName(QStringLiteral("earlierList"));
  list_->setAccessibleName(QStringLiteral("Earlier reports"));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setHeaderLabels({QStringLiteral("Domain"), QStringLiteral("Profile"),
                          QStringLiteral("Status"), QStringLiteral("Time"),
                          QStringLiteral("Checks")});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

  message_ = makePlainLabel(QString());
  message_->setObjectName(QStringLiteral("earlierMessage"));
  message_->setWordWrap(true);
  message_->hide();

  more_ = new QPushButton(QStringLiteral("Load older reports"));
  more_->setObjectName(QStringLiteral("earlierMore"));
  more_->setAutoDefault(false);
  openButton_ = new QPushButton(QStringLiteral("Open"));
  openButton_->setObjectName(QStringLiteral("earlierOpen"));
  openButton_->setDefault(true);
  openButton_->setEnabled(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->addButton(openButton_, QDialogButtonBox::AcceptRole);
  buttons->addButton(more_, QDialogButtonBox::ActionRole);

  auto* column = new QVBoxLayout(this);
  column->addWidget(filter_);
  column->addWidget(list_, 1);
  column->addWidget(message_);
  column->addWidget(buttons);
  resize(720, 480);

  connect(filter_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
  connect(more_, &QPushButton::clicked, this, [this] { loadPage(); });
  // The Open button is the default button: Enter in the filter or the list opens.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { openSelected(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QTreeWidget::itemActivated, this, [this] { openSelected(); });
  connect(list_, &QTreeWidget::currentItemChanged, this, [this] {
    openButton_->setEnabled(list_->currentItem() && !list_->currentItem()->isHidden());
  });

  if (!client_) {
    more_->setEnabled(false);
    say(QStringLiteral("Connect to a service first: the reports are kept there."));
    return;
  }
  loadPage();
}

void EarlierReportsDialog::say(const QString& sentence) {
  message_->setText(sentence);
  message_->setVisible(!sentence.isEmpty());
}

void EarlierReportsDialog::loadPage() {
  if (loading_ || !client_) return;
  loading_ = true;
  more_->setEnabled(false);
  runThenDeliver(
      this,
      [client = client_, before = lastID_] {
        return client->ListReports(context::Context::Background(), kPageSize, before);
      },
      [this](const wire::Expected<std::optional<std::vector<client::ReportDetail>>>& page) {
        showPage(page);
      });
}

void EarlierReportsDialog::showPage(
    const wire::Expected<std::optional<std::vector<client::ReportDetail>>>& page) {
  loading_ = false;
  if (!page) {
    more_->setEnabled(true);
    say(QStringLiteral("Could not list the reports: ") + toQ(page.error().message));
    return;
  }
  if (!*page) {
    say(
        QStringLiteral("This service does not list its reports (it answered that the list "
                       "does not exist), so earlier reports cannot be opened here."));
    return;
  }
  const std::vector<client::ReportDetail>& reports = **page;
  for (const client::ReportDetail& r : reports) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(0, toQ(r.Domain));
    item->setText(1, toQ(r.Profile));
    item->setText(2, simpleUpper(toQ(r.Status)));
    item->setText(3, reportTimeText(r.CreatedAt));
    item->setText(4, toQ(report_export::CountsText(r)));
    item->setData(0, kIdRole, toQ(r.ID));
    item->setToolTip(0, QStringLiteral("Report ") + toQ(r.ID));
  }
  if (!reports.empty()) lastID_ = reports.back().ID;
  const bool more = static_cast<int>(reports.size()) == kPageSize;
  more_->setEnabled(more);
  if (list_->topLevelItemCount() == 0) {
    say(QStringLiteral("The service holds no reports yet."));
  } else {
    say(QString());
  }
  applyFilter();
}

void EarlierReportsDialog::applyFilter() {
  const QString query = simpleLower(trimUnicodeSpace(filter_->text()));
  QTreeWidgetItem* firstShown = nullptr;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    const bool shown = query.isEmpty() || simpleLower(item->text(0)).contains(query);
    item->setHidden(!shown);
    if (shown && !firstShown) firstShown = item;
  }
  if (!list_->currentItem() || list_->currentItem()->isHidden()) list_->setCurrentItem(firstShown);
  openButton_->setEnabled(list_->currentItem() && !list_->currentItem()->isHidden());
}

void EarlierReportsDialog::openSelected() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || item->isHidden() || !client_) return;
  const std::string id = fromQ(item->data(0, kIdRole).toString());
  openButton_->setEnabled(false);
  say(QStringLiteral("Opening report ") + toQ(id) + QStringLiteral("..."));
  runThenDeliver(
      this,
      [client = client_, id] { return client->GetReport(context::Context::Background(), id); },
      [this](const wire::Expected<client::ReportDetail>& report) {
        openButton_->setEnabled(true);
        if (!report) {
          say(QStringLiteral("Could not open the report: ") + toQ(report.error().message));
          return;
        }
        if (open_) open_(*report);
        accept();
      });
}

}  // namespace clientui
