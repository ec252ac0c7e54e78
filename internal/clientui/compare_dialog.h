#pragma once

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "client/client.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace report_export {
struct Comparison;
}

namespace clientui {

// "Compare with the previous report of this domain": finds the report of
// the same domain before `current` in the service's list, fetches it and
// lists what changed (worse, better, new, gone, changed explanation or
// evidence), each with both statuses; "Copy as Markdown" copies the
// comparison. A service that keeps no list, no earlier report and any
// failure are named in a sentence. Non-modal; deleted when closed.
// Interface thread.
//
// Object names for tests: "compareDialog", "compareHeading", "compareList",
// "compareCopy".
class CompareDialog : public QDialog {
  Q_OBJECT

 public:
  // `client` may be empty: the dialog then says to connect first.
  CompareDialog(QWidget* parent, client::ClientHandle client, client::ReportDetail current);
  ~CompareDialog() override;

  // What the background look-up found: the earlier report, or why there is
  // none.
  struct Found {
    std::optional<client::ReportDetail> previous;
    std::string sentence;
  };

 private:
  void showFound(const Found& found);

  client::ReportDetail current_;
  QLabel* heading_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* copy_ = nullptr;
  std::unique_ptr<report_export::Comparison> comparison_;
};

}  // namespace clientui
