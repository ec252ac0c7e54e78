#pragma once

#include <QObject>
#include <functional>

#include "client/records.h"

class QAction;
class QWidget;

namespace clientui {

class FindingsActions;
struct Shell;

// Earlier reports beside the findings view: "Open an earlier report..."
// (Ctrl+O while the audit tab is shown) opens the EarlierReportsDialog,
// whose chosen report goes to `show`; "Compare with the previous report of
// this domain..." opens the CompareDialog for the report the findings show
// (disabled while there is none). Both use the current client at the
// moment they are triggered. Interface thread.
class ReportHistory : public QObject {
  Q_OBJECT

 public:
  using ShowReport = std::function<void(const client::ReportDetail&)>;

  ReportHistory(Shell& shell, FindingsActions* findings, QWidget* host, ShowReport show);

  QAction* openEarlierAction() const { return openEarlier_; }
  QAction* compareAction() const { return compare_; }

  // Whether the findings show a report now: the comparison needs one.
  void setReportShown(bool shown);

 private:
  Shell& shell_;
  FindingsActions* findings_;
  QWidget* host_;
  ShowReport show_;
  QAction* openEarlier_ = nullptr;
  QAction* compare_ = nullptr;
};

}  // namespace clientui
