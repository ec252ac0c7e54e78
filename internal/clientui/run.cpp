#include "clientui/run.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QtGlobal>
#include <thread>

#ifdef VELMORA_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "clientui/connect_action.h"
#include "clientui/main_window.h"
#include "clientui/shell.h"
#include "clientui/ui_thread.h"
#include "clientui/widgets/fit_screen.h"

namespace clientui {

namespace {

// The program prints nothing, not even the toolkit's own warnings.
void discardMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The application lives until the process ends: tasks that finish after the
// window has closed still post into its event queue. Qt sees no command-line
// options: the program takes none.
QApplication* createApplication() {
  static int argc = 1;
  static char name[] = "velmora-desktop";
  static char* argv[] = {name, nullptr};
  auto* app = new QApplication(argc, argv);
  nameApplication();
  return app;
}

// Fontconfig reads its configuration and font caches the first time text is
// measured, a few milliseconds before the window can be shown; started here,
// it reads them beside the application's own set-up. Thread-safe: the
// toolkit's first call finds the configuration loaded or loads its own.
void startLoadingFontConfiguration() {
#ifdef VELMORA_FONTCONFIG
  std::thread([] { FcInit(); }).detach();
#endif
}

}  // namespace

void nameApplication() {
  QApplication::setOrganizationDomain(QStringLiteral("velmora.local"));
  // What a screen reader announces the application as. The display name is
  // left unset: set, the platform would append it to every window title.
  QApplication::setApplicationName(QStringLiteral("Velmora"));
  QGuiApplication::setDesktopFileName(QStringLiteral("local.velmora.client"));
}

void Run() {
  startLoadingFontConfiguration();
  qInstallMessageHandler(discardMessage);
  QApplication* app = createApplication();
  Shell* shell = buildFirstFrame();
  // Both run on the first turn of the event loop, after the window is mapped
  // and before its first paint: the Settings tab, not on screen, is built,
  // then the first attempt reads its fields as a press would.
  Post([shell] { completeMainWindow(*shell); });
  Post([shell] { connectAction(*shell); });
  fitToScreen(shell->window);
  shell->window->show();
  app->exec();
}

}  // namespace clientui
