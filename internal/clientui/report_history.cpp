#include "clientui/report_history.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QWidget>

#include "clientui/compare_dialog.h"
#include "clientui/earlier_reports_dialog.h"
#include "clientui/findings_actions.h"
#include "clientui/shell.h"

namespace clientui {

ReportHistory::ReportHistory(Shell& shell, FindingsActions* findings, QWidget* host,
                             ShowReport show)
    : QObject(host), shell_(shell), findings_(findings), host_(host), show_(std::move(show)) {
  openEarlier_ = new QAction(QStringLiteral("Open an earlier report\u2026"), this);
  openEarlier_->setShortcut(QKeySequence::Open);
  connect(openEarlier_, &QAction::triggered, this, [this] {
    auto* dialog = new EarlierReportsDialog(shell_.window, shell_.currentClient.get(), show_);
    dialog->show();
  });
  compare_ =
      new QAction(QStringLiteral("Compare with the previous report of this domain\u2026"), this);
  connect(compare_, &QAction::triggered, this, [this] {
    if (!findings_->report()) return;
    auto* dialog =
        new CompareDialog(shell_.window, shell_.currentClient.get(), *findings_->report());
    dialog->show();
  });
  host_->addAction(openEarlier_);
  host_->addAction(compare_);
  setReportShown(false);
}

void ReportHistory::setReportShown(bool shown) { compare_->setEnabled(shown); }

}  // namespace clientui
