#pragma once

#include <QDialog>
#include <QString>

#include "catalog/tool.h"
#include "client/client.h"
#include "wire/error.h"
#include "wire/object.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace clientui {

// Opens the modal tool dialog over `parent` and returns once it is shown.
// The dialog keeps `client` (may be empty) and its own copy of `tool` for its
// whole life. Interface thread.
void showToolDialog(QWidget* parent, client::ClientHandle client, catalog::Tool tool);

// What Execute shows when the dialog was opened without a client.
inline constexpr char16_t kNotConnected[] =
    u"Execution failed: not connected to the service; check the API Endpoint in "
    u"Settings and press Connect & Synchronize Catalog.";

// The tool dialog: the tool's name and purpose, one input entry, Execute, and
// the outcome of the last run. One run at a time; a dismissed dialog stays
// alive until its run's result step has run, then deletes itself. The title
// shown is the tool's name exactly; windowTitle() holds it with every "[*]"
// doubled, which is how Qt shows a literal "[*]". Interface thread only.
class ToolDialog : public QDialog {
  Q_OBJECT

 public:
  ToolDialog(client::ClientHandle client, catalog::Tool tool, QWidget* parent);

  const catalog::Tool& tool() const { return tool_; }
  const client::ClientHandle& client() const { return client_; }
  QLineEdit* inputEntry() const { return input_; }
  QPushButton* executeButton() const { return execute_; }
  QPushButton* closeButton() const { return close_; }
  QLabel* resultLabel() const { return result_; }

 private:
  void execute();
  void showResult(const wire::Expected<wire::Object>& reply);
  void deleteWhenIdle();

  catalog::Tool tool_;
  client::ClientHandle client_;
  QLineEdit* input_ = nullptr;
  QPushButton* execute_ = nullptr;
  QPushButton* close_ = nullptr;
  QLabel* result_ = nullptr;
  bool running_ = false;
  bool dismissed_ = false;
};

}  // namespace clientui
