#include "desktop_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <map>

#include "clientui/connect_action.h"
#include "clientui/main_window.h"
#include "clientui/tool_card.h"
#include "clientui/ui_thread.h"
#include "context/context.h"
#include "support/qt_wait.h"

namespace e2e {

void DesktopE2E::SetUp() {
  std::string server = dnsServer();
  if (server.empty()) {
    auto dns = LocalDns::Start();
    ASSERT_TRUE(dns.has_value()) << dns.error();
    dns_ = std::move(*dns);
    server = dns_->address();
  }

  std::vector<std::string> args = serviceArgs();
  // Its network checks ask our resolver, never the machine's.
  args.insert(args.end(), {"--token", kToken, "--dns-server", server});
  auto started = ServiceProcess::Start(VELMORA_SERVICE_BINARY, args);
  ASSERT_TRUE(started.has_value()) << started.error();
  service_ = std::move(*started);

  // The program reads its endpoint and token from the environment at start.
  setenv("VELMORA_API_URL", service_->url().c_str(), 1);
  setenv("VELMORA_API_TOKEN", kToken, 1);
  unsetenv("API_URL");
  unsetenv("API_TOKEN");

  auto made = client::New(service_->url(), kToken);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  reference_ = *made;

  // What Run does, minus creating the application and running its loop.
  shell_ = clientui::buildMainWindow();
  clientui::Shell* shell = shell_;
  clientui::Post([shell] { clientui::connectAction(*shell); });
  shell_->window->show();
}

void DesktopE2E::TearDown() {
  // Dialogs first (a modal one would hold input), then the window; the shell
  // itself lives on, as in the program, for tasks that still refer to it.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (shell_ && w != shell_->window && w->isVisible()) w->close();
  }
  if (shell_) {
    shell_->window->hide();
    // As when the program ends: closed dialogs go, and with the last holders
    // of the client handles its idle connections close. A kept-alive
    // connection would hold the service's shutdown for its idle time-out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    shell_->currentClient.set(nullptr);
  }
  reference_.reset();
  // Always, also after a failed assertion: no service outlives its test.
  if (service_) {
    EXPECT_EQ(service_->Stop(), 0) << "velmora-service did not stop cleanly on SIGTERM:\n"
                                   << service_->output();
  }
}

QString DesktopE2E::waitForConnection() {
  const auto pending = [this] {
    const QString text = shell_->connectionStatus->text();
    return text == QStringLiteral("Connecting to API...") ||
           text.startsWith(QStringLiteral("Ready."));
  };
  EXPECT_TRUE(testsupport::waitUntil([&] { return !pending(); }))
      << "still: " << shell_->connectionStatus->text().toStdString();
  return shell_->connectionStatus->text();
}

void DesktopE2E::openTab(const QString& title) {
  QTabWidget* tabs = shell_->tabs;
  int index = -1;
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->tabText(i) == title) index = i;
  }
  ASSERT_GE(index, 0) << "no tab " << title.toStdString();
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
  ASSERT_EQ(tabs->currentIndex(), index) << "the click did not open " << title.toStdString();
}

void DesktopE2E::press(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  // A widget that was just shown is laid out by queued events: until then it
  // may have no height and the click would land on whatever lies beneath.
  const auto underTheMouse = [button] {
    QWidget* window = button->window();
    const QPoint centre = button->mapTo(window, button->rect().center());
    return button->isVisible() && button->height() > 0 && window->childAt(centre) == button;
  };
  ASSERT_TRUE(testsupport::waitUntil(underTheMouse, 5000))
      << button->text().toStdString() << " is not shown where it can be clicked";
  ASSERT_TRUE(button->isEnabled()) << button->text().toStdString() << " is disabled";
  QTest::mouseClick(button, Qt::LeftButton);
}

QPointer<clientui::ToolDialog> DesktopE2E::launchTool(const std::string& id) {
  // The search looks at names, not IDs: type the tool's name.
  std::string name = id;
  for (const catalog::Tool& t : referenceCatalog().tools) {
    if (t.ID == id) name = t.Name;
  }
  QTest::keyClicks(shell_->toolSearch, QString::fromStdString(name));
  clientui::ToolCard* card = nullptr;
  for (clientui::ToolCard* c : layoutChildren<clientui::ToolCard>(shell_->toolListBox)) {
    if (c->tool().ID == id) card = c;
  }
  EXPECT_NE(card, nullptr) << "no card for the tool " << id;
  if (!card) return nullptr;
  press(card->launchButton());
  QPointer<clientui::ToolDialog> dialog;
  const auto shown = [&] {
    for (clientui::ToolDialog* d : shell_->window->findChildren<clientui::ToolDialog*>()) {
      if (d->isVisible()) dialog = d;
    }
    return !dialog.isNull();
  };
  EXPECT_TRUE(testsupport::waitUntil(shown)) << "no dialog opened for " << id;
  return dialog;
}

QString DesktopE2E::runToolInDialog(const std::string& id, const std::string& input) {
  shell_->toolSearch->clear();
  const QPointer<clientui::ToolDialog> dialog = launchTool(id);
  if (dialog.isNull()) return {};
  QTest::keyClicks(dialog->inputEntry(), QString::fromStdString(input));
  press(dialog->executeButton());
  const bool done = testsupport::waitUntil(
      [&] {
        return dialog->executeButton()->isEnabled() &&
               dialog->resultLabel()->text() != QStringLiteral("Running tool...");
      },
      20000);
  EXPECT_TRUE(done) << id << " did not finish";
  const QString text = dialog->resultLabel()->text();
  press(dialog->closeButton());
  EXPECT_TRUE(testsupport::waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }));
  return text;
}

std::optional<std::string> DesktopE2E::waitForServiceWord(std::string_view before,
                                                          std::string_view after, int timeoutMs) {
  std::optional<std::string> found;
  testsupport::waitUntil([&] { return (found = service_->word(before, after)).has_value(); },
                         timeoutMs);
  return found;
}

bool DesktopE2E::waitForServiceLog(std::string_view text, int timeoutMs) {
  return testsupport::waitUntil([&] { return service_->logged(text); }, timeoutMs);
}

client::Catalog DesktopE2E::referenceCatalog() const {
  auto catalog = reference_->LoadCatalog(context::Context::Background());
  EXPECT_TRUE(catalog.has_value()) << catalog.error().message;
  return catalog ? *catalog : client::Catalog{};
}

QString badgeText(std::string_view status) {
  static const std::map<std::string_view, QString> kBadges{
      {"pass", QString::fromUtf8("\u2705 PASS")},
      {"fail", QString::fromUtf8("\u274C FAIL")},
      {"warn", QString::fromUtf8("\u26A0\uFE0F WARN")},
      {"info", QString::fromUtf8("\u2139\uFE0F INFO")},
  };
  const auto it = kBadges.find(status);
  return it != kBadges.end() ? it->second : QString::fromUtf8("\u23ED\uFE0F SKIP");
}

}  // namespace e2e
