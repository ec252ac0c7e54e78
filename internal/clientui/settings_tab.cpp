#include "clientui/settings_tab.h"

#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "clientui/connect_action.h"
#include "clientui/environment.h"
#include "clientui/labels.h"
#include "clientui/shell.h"
#include "clientui/text.h"
#include "clientui/widgets/password_entry.h"
#include "clientui/widgets/status_line.h"
#include "clientui/widgets/vertical_scroll_area.h"

namespace clientui {

namespace {

constexpr char16_t kPrivacyNotes[] =
    u"\u2022 Egress Filtering: All outbound connections enforce strict SSRF blocks (RFC1918, "
    u"RFC6598, loopback, cloud metadata).\n"
    u"\u2022 Zero-Redis Single Datastore: PostgreSQL manages all report persistence and SKIP "
    u"LOCKED queue claims.\n"
    u"\u2022 Privacy Assurances: Local utility decoders run entirely on-device; email header "
    u"analyzers never transmit message content.";

QWidget* buildForm(Shell& shell, const StartSettings& start) {
  auto* form = new QWidget;
  auto* layout = new QFormLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);

  shell.endpointEntry = new QLineEdit;
  shell.endpointEntry->setObjectName(QStringLiteral("endpointEntry"));
  shell.endpointEntry->setText(start.endpoint);

  shell.tokenEntry = new PasswordEntry;
  shell.tokenEntry->setObjectName(QStringLiteral("tokenEntry"));
  shell.tokenEntry->setPlaceholderText(QStringLiteral("API bearer token (optional)"));
  if (!start.token.isEmpty()) shell.tokenEntry->setText(start.token);

  addLabelledRow(layout, QStringLiteral("API Endpoint"), shell.endpointEntry);
  addLabelledRow(layout, QStringLiteral("Authentication Token"), shell.tokenEntry);
  // The password entry's focus goes to its line edit, which the row's label
  // does not reach as a buddy.
  shell.tokenEntry->lineEdit()->setAccessibleName(QStringLiteral("Authentication Token"));
  return form;
}

}  // namespace

QScrollArea* makeSettingsTab() {
  QScrollArea* scroll = makeVerticalScrollArea();
  scroll->setObjectName(QStringLiteral("settingsScroll"));
  return scroll;
}

void fillSettingsTab(Shell& shell, QScrollArea* page, const StartSettings& start) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("settingsBox"));
  auto* layout = new QVBoxLayout(box);
  // Children stack at the top instead of spreading over the tab's height.
  layout->setAlignment(Qt::AlignTop);

  layout->addWidget(makeHeading(QStringLiteral("Connection & Security Settings")));
  layout->addWidget(buildForm(shell, start));

  // "&&" shows one "&" instead of making "S" a mnemonic.
  shell.connectButton = new QPushButton(QStringLiteral("Connect && Synchronize Catalog"));
  shell.connectButton->setObjectName(QStringLiteral("connectButton"));
  Shell* s = &shell;
  QObject::connect(shell.connectButton, &QPushButton::clicked, shell.connectButton,
                   [s] { connectAction(*s); });
  // Return in either field does what the button does.
  for (QLineEdit* entry : {shell.endpointEntry, shell.tokenEntry->lineEdit()}) {
    QObject::connect(entry, &QLineEdit::returnPressed, shell.connectButton, &QPushButton::click);
  }
  layout->addWidget(shell.connectButton);

  shell.connectionStatus = new StatusLine(
      QStringLiteral("Connection status"),
      QStringLiteral("Ready. Connect to API to start diagnostics or run utility tools."));
  shell.connectionStatus->setObjectName(QStringLiteral("connectionStatus"));
  layout->addWidget(shell.connectionStatus);

  QFrame* separator = makeSeparator();
  layout->addWidget(separator);

  layout->addWidget(makeHeading(QStringLiteral("Architecture & Privacy Guarantees")));
  layout->addWidget(makePlainLabel(QString::fromUtf16(kPrivacyNotes)));

  page->setWidget(box);
}

}  // namespace clientui
