#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "client/client.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace clientui {

// "Open an earlier report": the service's reports, newest first (domain,
// profile, status, time, counts by status), a page at a time ("Load older
// reports" asks for the page after the last one shown), filtered by domain
// as the operator types. Open (or Enter, or a double click) fetches the
// chosen report in full and hands it to `open`, then closes the dialog. A
// service that keeps no list (404 or 405) is named in a sentence; so is any
// failure. Non-modal; deleted when closed. Interface thread.
//
// Object names for tests: "earlierReportsDialog", "earlierFilter",
// "earlierList", "earlierMore", "earlierOpen", "earlierMessage".
class EarlierReportsDialog : public QDialog {
  Q_OBJECT

 public:
  using OpenHandler = std::function<void(const client::ReportDetail&)>;

  // `client` may be empty: the dialog then says to connect first.
  EarlierReportsDialog(QWidget* parent, client::ClientHandle client, OpenHandler open);

  // Reports asked for per page.
  static constexpr int kPageSize = 20;

 private:
  void loadPage();
  void showPage(const wire::Expected<std::optional<std::vector<client::ReportDetail>>>& page);
  void applyFilter();
  void openSelected();
  void say(const QString& sentence);

  client::ClientHandle client_;
  OpenHandler open_;
  QLineEdit* filter_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* more_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QLabel* message_ = nullptr;
  std::string lastID_;  // of the last report shown: where the next page starts
  bool loading_ = false;
};

}  // namespace clientui
