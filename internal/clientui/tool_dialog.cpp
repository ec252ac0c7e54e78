#include "clientui/tool_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringBuilder>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "clientui/background.h"
#include "clientui/labels.h"
#include "clientui/text.h"
#include "clientui/widgets/fit_screen.h"
#include "clientui/widgets/focus_label.h"
#include "clientui/widgets/label_text.h"
#include "clientui/widgets/vertical_scroll_area.h"
#include "context/context.h"
#include "protocol/parameter_key.h"
#include "wire/display.h"
#include "wire/writer.h"

namespace clientui {

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 450;

// Qt reads "[*]" in a window title as the unsaved-changes marker and drops
// it from the title it shows; doubled, it shows once, as the service sent it.
QString literalWindowTitle(QString title) {
  return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace

ToolDialog::ToolDialog(client::ClientHandle client, catalog::Tool tool, QWidget* parent)
    : QDialog(parent), tool_(std::move(tool)), client_(std::move(client)) {
  setWindowTitle(literalWindowTitle(toQ(tool_.Name)));
  setModal(true);

  input_ = new QLineEdit;
  input_->setPlaceholderText(QStringLiteral("Enter input (e.g. IP, CIDR, URL, MAC, MCC)..."));

  result_ = new FocusLabel(QStringLiteral("Enter parameters and click Execute."));
  result_->setObjectName(QStringLiteral("toolResult"));
  result_->setWordWrap(true);
  result_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  result_->setMargin(4);
  useFixedPitch(result_);
  // A word wider than the area (a long URL, a certificate) is cut at its edge.
  tipWhenCut(result_);

  execute_ = new QPushButton(QStringLiteral("Execute"));
  // A plain button: a dialog draws its default button highlighted and
  // presses it on Return anywhere. Return in the input entry still presses
  // it (a press of a disabled button does nothing).
  execute_->setAutoDefault(false);
  connect(execute_, &QPushButton::clicked, this, &ToolDialog::execute);
  connect(input_, &QLineEdit::returnPressed, execute_, &QPushButton::click);

  QLabel* name = makeHeading(toQ(tool_.Name));
  QLabel* purpose = makePlainLabel(toQ(tool_.Purpose));
  makeSelectable(name);
  makeSelectable(purpose);

  auto* form = new QWidget;
  auto* formLayout = new QFormLayout(form);
  formLayout->setContentsMargins(0, 0, 0, 0);
  addLabelledRow(formLayout, QStringLiteral("Input Parameter"), input_);

  QFrame* separator = makeSeparator();

  QScrollArea* scroll = makeVerticalScrollArea(result_);

  auto* content = new QWidget;
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(name);
  box->addWidget(purpose);
  box->addWidget(form);
  box->addWidget(execute_, 0, Qt::AlignLeading);
  box->addWidget(separator);
  box->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  close_ = buttons->button(QDialogButtonBox::Close);
  // The platform theme may add a mnemonic or translate the standard text.
  close_->setText(QStringLiteral("Close"));
  close_->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(content, 1);
  layout->addWidget(buttons);

  // Dismissing does not stop a run; the widgets stay until its result step.
  connect(this, &QDialog::finished, this, [this] {
    dismissed_ = true;
    deleteWhenIdle();
  });

  resize(kWidth, kHeight);
}

void ToolDialog::execute() {
  if (running_) return;
  if (!client_) {
    // Opened while the last connection attempt left no client: nothing to
    // call, and Execute stays ready for a dialog opened after a reconnect.
    result_->setText(QString::fromUtf16(kNotConnected));
    return;
  }
  running_ = true;
  execute_->setEnabled(false);
  result_->setText(QStringLiteral("Running tool..."));

  // Taken here, on the interface thread; the task touches no widget.
  wire::TextMap body{{std::string(protocol::ParameterKey(tool_.ID)), fromQ(input_->text())}};
  // The parent window may take the dialog with it before the reply comes;
  // the result step is then dropped.
  runThenDeliver(
      this,
      [client = client_, id = tool_.ID, body = std::move(body)] {
        return client->RunTool(context::Context::Background(), id, body);
      },
      [this](const wire::Expected<wire::Object>& reply) { showResult(reply); });
}

void ToolDialog::showResult(const wire::Expected<wire::Object>& reply) {
  running_ = false;
  execute_->setEnabled(true);
  if (!reply) {
    result_->setText(u"Execution failed: " % toQ(reply.error().message));
  } else {
    wire::Expected<std::string> text = wire::Display(*reply);
    result_->setText(text ? toQ(*text) : QString());
  }
  deleteWhenIdle();
}

void ToolDialog::deleteWhenIdle() {
  if (dismissed_ && !running_) deleteLater();
}

void showToolDialog(QWidget* parent, client::ClientHandle client, catalog::Tool tool) {
  auto* dialog = new ToolDialog(std::move(client), std::move(tool), parent);
  fitToScreen(dialog);
  dialog->open();
}

}  // namespace clientui
