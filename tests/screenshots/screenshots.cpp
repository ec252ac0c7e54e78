// Takes the screenshots of the README and the AppStream metadata: the real
// main window on the X display of DISPLAY (an Xvfb that scripts/screenshots
// starts), against velmora-service on 127.0.0.1, whose resolver is a DNS
// responder on 127.0.0.1 serving the fixture zones. Nothing leaves the
// machine. usage: velmora-screenshots OUTPUT-DIR
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "clientui/compare_dialog.h"
#include "clientui/connect_action.h"
#include "clientui/earlier_reports_dialog.h"
#include "clientui/main_window.h"
#include "clientui/shell.h"
#include "clientui/tool_card.h"
#include "clientui/tool_dialog.h"
#include "clientui/ui_thread.h"
#include "clientui/widgets/accordion.h"
#include "clientui/widgets/card.h"
#include "service_process.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "support/qt_wait.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "velmora-screenshots: %s\n", what.c_str());
  std::exit(1);
}

void settle() {
  // Two rounds of events: layouts, then the paint they cause.
  for (int i = 0; i < 2; ++i) testsupport::waitUntil([] { return false; }, 150);
}

// The screen area of `window` and of whatever is open over it.
void shoot(const QWidget* window, const QString& path) {
  settle();
  const QRect area = window->frameGeometry();
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                    area.width(), area.height());
  if (shot.isNull() || !shot.save(path, "PNG")) fail("cannot write " + path.toStdString());
  std::printf("wrote %s (%dx%d)\n", qPrintable(path), shot.width(), shot.height());
}

void waitFor(const std::function<bool()>& done, const char* what, int ms = 30000) {
  if (!testsupport::waitUntil(done, ms)) fail(std::string("timed out waiting for ") + what);
}

clientui::Card* cardWithID(QWidget* box, const QString& id) {
  for (auto* card : box->findChildren<clientui::Card*>())
    if (card->title().contains(QStringLiteral("] ") + id + QStringLiteral(" ("))) return card;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: velmora-screenshots OUTPUT-DIR");
  const QString out = QString::fromLocal8Bit(argv[1]);

  // The fixture zones' name servers live on 127.0.0.1 (hence --allow-private)
  // and answer on the responder's port.
  testnet::DnsResponder zones(testnet::AllZones());
  auto service = e2e::ServiceProcess::Start(
      VELMORA_SERVICE_BINARY, {"--check-delay-ms", "0", "--allow-private", "--ns-port",
                               std::to_string(zones.port()), "--dns-server", zones.server()});
  if (!service) fail(service.error());
  setenv("VELMORA_API_URL", (*service)->url().c_str(), 1);
  unsetenv("API_URL");
  unsetenv("VELMORA_API_TOKEN");
  unsetenv("API_TOKEN");

  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("local.velmora.client"));
  clientui::Shell* shell = clientui::buildMainWindow();
  QMainWindow* window = shell->window;
  window->move(0, 0);
  clientui::Post([shell] { clientui::connectAction(*shell); });
  window->show();
  waitFor([&] { return shell->connectionStatus->text().startsWith(u"Connected to "); },
          "the connection");

  // The findings of a full audit of the fixture domain whose records are all wrong.
  auto* domain = window->findChild<QLineEdit*>(QStringLiteral("auditDomain"));
  domain->setText(QStringLiteral("broken.test"));
  window->findChild<QPushButton*>(QStringLiteral("auditRun"))->click();
  waitFor([&] { return window->findChild<QLabel*>(QStringLiteral("summary")) != nullptr; },
          "the findings");
  auto* box = window->findChild<QWidget*>(QStringLiteral("findingsBox"));
  shoot(window, out + QStringLiteral("/audit.png"));

  // One card's evidence opened, and the menu that copies and saves.
  clientui::Card* spf = cardWithID(box, QStringLiteral("spf"));
  if (!spf) fail("no spf card");
  spf->findChild<clientui::Accordion*>()->setOpen(0, true);
  settle();
  // The card at the top of the area, its evidence under it.
  window->findChild<QScrollArea*>(QStringLiteral("findingsScroll"))
      ->verticalScrollBar()
      ->setValue(spf->y());
  settle();
  QWidget* target = spf->findChild<QLabel*>(QStringLiteral("evidence"));
  const QPoint at(target->width() / 3, target->height() / 2);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &menuEvent);
  waitFor([] { return QApplication::activePopupWidget() != nullptr; }, "the context menu");
  shoot(window, out + QStringLiteral("/evidence.png"));
  QApplication::activePopupWidget()->close();

  // The tool directory, filtered.
  shell->tabs->setCurrentIndex(1);
  shell->toolSearch->setText(QStringLiteral("dns"));
  shoot(window, out + QStringLiteral("/directory.png"));

  // A tool run in its dialog.
  shell->toolSearch->setText(QStringLiteral("cidr"));
  settle();
  auto* card = shell->toolListBox->findChild<clientui::ToolCard*>();
  if (!card || !card->launchButton()) fail("no launchable cidr tool");
  card->launchButton()->click();
  clientui::ToolDialog* dialog = nullptr;
  waitFor([&] { return (dialog = window->findChild<clientui::ToolDialog*>()) != nullptr; },
          "the tool dialog");
  dialog->inputEntry()->setText(QStringLiteral("192.0.2.0/26"));
  dialog->executeButton()->click();
  waitFor([&] { return dialog->executeButton()->isEnabled(); }, "the tool's result");
  shoot(window, out + QStringLiteral("/tool.png"));
  dialog->close();

  // Two audits of good.test, its DMARC record failing to resolve in the
  // second; the earlier reports, then what changed between the two.
  shell->tabs->setCurrentIndex(0);
  const auto audit = [&](const char* name) {
    domain->setText(QString::fromLatin1(name));
    auto* summaryBefore = window->findChild<QLabel*>(QStringLiteral("summary"));
    window->findChild<QPushButton*>(QStringLiteral("auditRun"))->click();
    waitFor(
        [&] {
          auto* summary = window->findChild<QLabel*>(QStringLiteral("summary"));
          return summary && summary != summaryBefore &&
                 window->findChild<QPushButton*>(QStringLiteral("auditRun"))->isEnabled();
        },
        "the findings");
  };
  audit("good.test");
  zones.ServFail("_dmarc.good.test");
  zones.ServFail("_mta-sts.good.test");
  audit("good.test");
  window->activateWindow();
  settle();
  for (QAction* action : window->findChildren<QAction*>()) {
    if (action->text().startsWith(u"Open an earlier report")) action->trigger();
  }
  clientui::EarlierReportsDialog* earlier = nullptr;
  waitFor(
      [&] {
        earlier = window->findChild<clientui::EarlierReportsDialog*>();
        auto* list =
            earlier ? earlier->findChild<QTreeWidget*>(QStringLiteral("earlierList")) : nullptr;
        return list && list->topLevelItemCount() >= 3;
      },
      "the earlier reports");
  earlier->move(window->x() + 150, window->y() + 160);
  shoot(window, out + QStringLiteral("/earlier-reports.png"));
  earlier->close();

  for (QAction* action : window->findChildren<QAction*>()) {
    if (action->text().startsWith(u"Compare with the previous report")) action->trigger();
  }
  clientui::CompareDialog* compare = nullptr;
  waitFor(
      [&] {
        compare = window->findChild<clientui::CompareDialog*>();
        auto* list =
            compare ? compare->findChild<QTreeWidget*>(QStringLiteral("compareList")) : nullptr;
        return list && list->topLevelItemCount() > 0;
      },
      "the comparison");
  compare->move(window->x() + 100, window->y() + 200);
  shoot(window, out + QStringLiteral("/compare.png"));
  compare->close();

  window->close();
  (*service)->Stop();
  return 0;
}
