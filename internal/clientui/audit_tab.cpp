#include "clientui/audit_tab.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string_view>

#include "clientui/audit_progress_bar.h"
#include "clientui/audit_task.h"
#include "clientui/background.h"
#include "clientui/box.h"
#include "clientui/findings_actions.h"
#include "clientui/findings_view.h"
#include "clientui/labels.h"
#include "clientui/problem_filter.h"
#include "clientui/report_history.h"
#include "clientui/report_id_slot.h"
#include "clientui/shell.h"
#include "clientui/text.h"
#include "clientui/text_case.h"
#include "clientui/ui_thread.h"
#include "clientui/widgets/password_entry.h"
#include "clientui/widgets/status_line.h"
#include "clientui/widgets/vertical_scroll_area.h"
#include "protocol/words.h"

namespace clientui {

namespace {

constexpr int kFindingsMinWidth = 400;
constexpr int kFindingsMinHeight = 320;

class AuditTab : public QWidget {
 public:
  explicit AuditTab(Shell& shell);

 private:
  void onRun();
  void onCancel();
  AuditUpdates updatesForTask(std::uint64_t audit);
  bool isLive(std::uint64_t audit) const { return audit == currentAudit_ && !cancelled_; }
  void showError(const QString& message);
  void setAuditing(bool auditing);
  // Shows a fetched report in the findings box, as the end of an audit does.
  void showReport(const client::ReportDetail& report);

  Shell& shell_;
  QLineEdit* domain_ = nullptr;
  QComboBox* profile_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* cancel_ = nullptr;
  AuditProgressBar* progress_ = nullptr;
  StatusLine* status_ = nullptr;
  QWidget* findingsBox_ = nullptr;
  FindingsActions* findingsActions_ = nullptr;  // copy and export of what it shows
  ProblemFilter* problems_ = nullptr;           // problems first
  ReportHistory* history_ = nullptr;            // earlier reports and the comparison

  // The audit cancel hook: the cancel function of the audit started last.
  // Interface thread only.
  context::CancelFunc cancelHook_;
  std::shared_ptr<ReportIdSlot> reportID_ = std::make_shared<ReportIdSlot>();
  // The number of the audit started last, and whether Cancel was pressed
  // since. An older audit keeps running and posting, but only the current
  // one's updates reach the widgets. After Cancel its progress (queued
  // message, events) no longer does, so nothing replaces the cancelled text;
  // its outcome still does: the queue failure, or the report fetched after
  // the stream ended. Interface thread only.
  std::uint64_t currentAudit_ = 0;
  bool cancelled_ = false;
};

AuditTab::AuditTab(Shell& shell) : shell_(shell) {
  auto* heading = makeHeading(QStringLiteral("Domain Diagnostic Audit (Kestravin)"));

  domain_ = new QLineEdit;
  domain_->setObjectName(QStringLiteral("auditDomain"));
  domain_->setPlaceholderText(QStringLiteral("example.com"));

  profile_ = new QComboBox;
  profile_->setObjectName(QStringLiteral("auditProfile"));
  for (std::string_view name : protocol::profile::kAll) profile_->addItem(toQ(name));
  profile_->setPlaceholderText(QStringLiteral("(Select one)"));
  profile_->setCurrentText(toQ(protocol::profile::kFull));

  auto* form = new QFormLayout;
  addLabelledRow(form, QStringLiteral("Domain"), domain_);
  addLabelledRow(form, QStringLiteral("Diagnostic Profile"), profile_);

  run_ = new QPushButton(QStringLiteral("Run Diagnostic Audit"));
  run_->setObjectName(QStringLiteral("auditRun"));
  cancel_ = new QPushButton(QStringLiteral("Cancel Audit"));
  cancel_->setObjectName(QStringLiteral("auditCancel"));
  cancel_->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(run_);
  buttons->addWidget(cancel_);
  buttons->addStretch();

  progress_ = new AuditProgressBar;
  progress_->setObjectName(QStringLiteral("auditProgress"));
  progress_->setAccessibleName(QStringLiteral("Audit progress"));
  progress_->hide();

  status_ = new StatusLine(QStringLiteral("Audit status"), QString());
  status_->setObjectName(QStringLiteral("auditStatus"));
  status_->hide();

  QFrame* rule = makeSeparator();

  auto* top = new QVBoxLayout;
  top->addWidget(heading);
  top->addLayout(form);
  top->addLayout(buttons);
  top->addWidget(progress_);
  top->addWidget(status_);
  top->addWidget(rule);

  findingsBox_ = new QWidget;
  findingsBox_->setObjectName(QStringLiteral("findingsBox"));
  auto* boxLayout = new QVBoxLayout(findingsBox_);
  // Children stack from the top instead of spreading over the area.
  boxLayout->setAlignment(Qt::AlignTop);

  QScrollArea* scroll = makeVerticalScrollArea(findingsBox_);
  scroll->setObjectName(QStringLiteral("findingsScroll"));
  scroll->setMinimumSize(kFindingsMinWidth, kFindingsMinHeight);
  findingsActions_ = new FindingsActions(findingsBox_, this);

  // Beside the findings view: how many cards "Show problems only" hides.
  auto* hiddenNote = makePlainLabel(QString());
  hiddenNote->setObjectName(QStringLiteral("problemsHiddenNote"));
  problems_ = new ProblemFilter(findingsBox_, scroll, hiddenNote, this);
  history_ = new ReportHistory(shell_, findingsActions_, this,
                               [this](const client::ReportDetail& report) { showReport(report); });
  findingsActions_->addMenuActions({history_->openEarlierAction(), history_->compareAction(),
                                    problems_->problemsOnlyAction(), problems_->nextAction(),
                                    problems_->previousAction()});

  // Border layout: the top block above, the scroll area taking the rest.
  auto* page = new QVBoxLayout(this);
  page->addLayout(top);
  page->addWidget(scroll, 1);
  page->addWidget(hiddenNote);

  connect(run_, &QPushButton::clicked, this, [this] { onRun(); });
  // The Domain field has no submit handler: only the Run button starts an audit.
  connect(cancel_, &QPushButton::clicked, this, [this] { onCancel(); });
}

void AuditTab::showError(const QString& message) {
  QWidget* parent = shell_.window ? static_cast<QWidget*>(shell_.window) : window();
  // Non-blocking: the handler returns at once and tests can find and close it.
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), message,
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("auditError"));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void AuditTab::setAuditing(bool auditing) {
  // A focused button that is disabled hands the focus on down the tab; the
  // keyboard wants the other button, which takes its place.
  QPushButton* taking = auditing ? cancel_ : run_;
  const bool handOver = window()->focusWidget() == (auditing ? run_ : cancel_);
  run_->setEnabled(!auditing);
  cancel_->setEnabled(auditing);
  if (handOver) taking->setFocus(Qt::OtherFocusReason);
}

void AuditTab::onRun() {
  const QString domain = trimUnicodeSpace(domain_->text());
  if (domain.isEmpty()) {
    showError(QStringLiteral("please enter a valid domain name"));
    return;
  }

  client::ClientHandle handle = shell_.currentClient.get();
  if (!handle) {
    const QString endpoint = shell_.endpointEntry ? shell_.endpointEntry->text() : QString();
    const QString token = shell_.tokenEntry ? shell_.tokenEntry->text() : QString();
    auto built = client::New(fromQ(endpoint), fromQ(token));
    if (!built) {
      showError(toQ(built.error().message));
      return;
    }
    handle = *built;
    shell_.currentClient.set(handle);
  }

  setAuditing(true);

  progress_->setRealValue(0.05);
  progress_->show();

  status_->setStatus(QStringLiteral("Submitting report request to queue..."));
  status_->show();

  findingsActions_->clearReport();
  clearBox(findingsBox_);
  problems_->reportShown(nullptr);
  history_->setReportShown(false);
  findingsBox_->layout()->addWidget(
      makePlainLabel(QStringLiteral("Audit in progress... streaming live findings.")));
  findingsBox_->layout()->activate();
  findingsBox_->update();

  // The previous hook is dropped without being called: an older audit keeps
  // running to its end, out of reach of the Cancel button.
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  cancelHook_ = cancel;

  AuditJob job{handle, fromQ(domain), fromQ(profile_->currentText()), ctx, reportID_};
  ++currentAudit_;
  cancelled_ = false;
  // The tab is the receiver: updates that arrive after it is gone are dropped.
  runInBackground(this, [job = std::move(job), updates = updatesForTask(currentAudit_)](
                            const Delivery& deliver) { runAudit(job, deliver, updates); });
}

AuditUpdates AuditTab::updatesForTask(std::uint64_t audit) {
  AuditUpdates u;
  u.queueFailed = [this, audit](const wire::Error& error) {
    if (audit != currentAudit_) return;
    status_->setStatus(QStringLiteral("Failed to queue report: ") + toQ(error.message));
    setAuditing(false);
  };
  u.queued = [this, audit](const std::string& id) {
    if (!isLive(audit)) return;
    status_->setStatus(QStringLiteral("Report queued (ID: ") + toQ(id) +
                       QStringLiteral("). Streaming results..."));
  };
  u.event = [this, audit](const queue::ProgressEvent& event) {
    if (!isLive(audit)) return;
    if (event.Percentage > 0)
      progress_->setRealValue(static_cast<double>(event.Percentage) / 100.0);
    if (!event.Message.empty()) status_->setStatus(toQ(event.Message));
  };
  u.final = [this, audit](const wire::Expected<client::ReportDetail>& report) {
    if (audit != currentAudit_) return;
    progress_->setRealValue(1.0);
    setAuditing(false);
    if (!report) {
      status_->setStatus(QStringLiteral("Error retrieving final findings: ") +
                         toQ(report.error().message));
      return;
    }
    showReport(*report);
  };
  return u;
}

void AuditTab::showReport(const client::ReportDetail& report) {
  renderReportFindings(findingsBox_, &report);
  findingsActions_->setReport(report);
  problems_->reportShown(&report);
  history_->setReportShown(true);
}

void AuditTab::onCancel() {
  if (cancelHook_) cancelHook_();

  client::ClientHandle handle = shell_.currentClient.get();
  std::string id = reportID_->get();
  if (handle && !id.empty()) {
    // The outcome is ignored: nothing is shown, success or failure.
    StartTask([handle, id = std::move(id)] {
      (void)handle->CancelReport(context::Context::Background(), id);
    });
  }

  cancelled_ = true;
  setAuditing(false);
  status_->setStatus(QStringLiteral("Audit cancelled by user."));
}

}  // namespace

QWidget* buildAuditTab(Shell& shell) {
  auto* tab = new AuditTab(shell);
  // The tab's top block and the findings area's minimum height are taller
  // than a short screen at a large scale (800 pixels at 200 %): there the
  // page scrolls, and wherever it fits it fills the tab as it is.
  QScrollArea* page = makeVerticalScrollArea(tab);
  page->setObjectName(QStringLiteral("auditPage"));
  page->setFrameShape(QFrame::NoFrame);
  page->setMinimumWidth(tab->minimumSizeHint().width());
  return page;
}

}  // namespace clientui
