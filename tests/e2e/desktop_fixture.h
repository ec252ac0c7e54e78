#pragma once

// The end-to-end fixture: a real velmora-service on an ephemeral loopback
// port, requiring a token and resolving names through a stub on 127.0.0.1,
// and the real main window built offscreen against it as the program starts
// (endpoint and token from the environment, one Connect action posted to the
// event loop).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "clientui/shell.h"
#include "clientui/tool_dialog.h"
#include "local_dns.h"
#include "service_process.h"

// Failure messages show widget texts readably.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace e2e {

class DesktopE2E : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "e2e-bearer-7c41";

  // Extra command-line arguments of the service; a fixture that needs a
  // slower audit overrides this.
  virtual std::vector<std::string> serviceArgs() const { return {"--check-delay-ms", "40"}; }

  // The resolver the service asks, as HOST:PORT on 127.0.0.1. Empty, the
  // default: a LocalDns of the fixture's own that knows no names. A fixture
  // that serves zones of its own starts its responder before SetUp.
  virtual std::string dnsServer() const { return {}; }

  void SetUp() override;
  void TearDown() override;

  // Waits for the Connect action started at launch (or by a press) to end
  // and returns the connection status line.
  QString waitForConnection();

  // Clicks the tab titled `title` on the tab bar and checks it became current.
  void openTab(const QString& title);

  // Clicks `button` with the mouse, the way an operator does, once it is laid
  // out and is the widget under the mouse at its centre; it must be enabled,
  // or the test fails.
  static void press(QAbstractButton* button);

  // Types the name of the tool `id` into the directory's search (the Tool
  // Directory tab must be open), presses the Launch Tool button of the tool's card and waits for
  // the dialog it opens; null, with a failed expectation, when there is none.
  QPointer<clientui::ToolDialog> launchTool(const std::string& id);

  // Launches the tool `id` from a cleared search, types `input`, presses
  // Execute, waits for the result (up to 20 s) and closes the dialog; returns
  // the result text, empty with a failed expectation when there is none.
  QString runToolInDialog(const std::string& id, const std::string& input);

  // ServiceProcess::word and ::logged on the service's output, waiting up to
  // `timeoutMs` while the event loop runs.
  std::optional<std::string> waitForServiceWord(std::string_view before, std::string_view after,
                                                int timeoutMs = 10000);
  bool waitForServiceLog(std::string_view text, int timeoutMs = 10000);

  // The catalog as the service itself reports it, through the project's
  // client with the same endpoint and token.
  client::Catalog referenceCatalog() const;

  std::unique_ptr<LocalDns>
      dns_;  // the service's resolver unless dnsServer() names one; outlives the service
  std::unique_ptr<ServiceProcess> service_;
  client::ClientHandle reference_;  // a client of the test's own, for reading the truth
  clientui::Shell* shell_ = nullptr;
};

// The badge a finding card shows for `status`: emoji and upper-case word;
// any status but pass, fail, warn and info shows as skipped.
QString badgeText(std::string_view status);

// The widgets of type T among the direct items of `box`'s layout, in layout order.
template <class T>
std::vector<T*> layoutChildren(const QWidget* box) {
  std::vector<T*> out;
  const QLayout* layout = box->layout();
  if (!layout) return out;
  for (int i = 0; i < layout->count(); ++i) {
    if (auto* w = qobject_cast<T*>(layout->itemAt(i)->widget())) out.push_back(w);
  }
  return out;
}

}  // namespace e2e
