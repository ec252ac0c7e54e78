#include "clientui/main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QPixmap>
#include <QTabWidget>

#include "clientui/assets/icon.h"
#include "clientui/audit_tab.h"
#include "clientui/directory_tab.h"
#include "clientui/environment.h"
#include "clientui/settings_tab.h"
#include "clientui/shell.h"
#include "libcurl/init.h"

namespace clientui {

namespace {

constexpr int kWindowWidth = 1020;
constexpr int kWindowHeight = 740;

// The embedded icon, or a null icon when its bytes do not decode.
QIcon applicationIcon() {
  const assets::Resource& icon = assets::Icon();
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(icon.bytes.data()),
                                             static_cast<qsizetype>(icon.bytes.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // PNG by name, no probing: probing loads every image-format plugin, which
  // costs more at start than decoding the icon itself.
  QImageReader reader(&buffer, "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

Shell* buildMainWindow() {
  // Before the first task: the network library's global set-up is not thread-safe.
  libcurl::Init();
  // Handlers and completion steps refer to the shell: never freed.
  auto* shell = new Shell;

  const QIcon icon = applicationIcon();
  QApplication::setWindowIcon(icon);

  shell->window = new QMainWindow;
  shell->window->setWindowTitle(
      QStringLiteral("Velmora \u2014 Professional DNS & Network Diagnostics"));
  shell->window->setWindowIcon(icon);
  shell->window->resize(kWindowWidth, kWindowHeight);

  const StartSettings start = readStartSettings();
  QWidget* settings = buildSettingsTab(*shell, start);
  QWidget* audit = buildAuditTab(*shell);
  QWidget* directory = buildDirectoryTab(*shell);

  shell->tabs = new QTabWidget;
  shell->tabs->setTabPosition(QTabWidget::North);
  shell->tabs->addTab(audit, QStringLiteral("Kestravin"));
  shell->tabs->addTab(directory, QStringLiteral("Tool Directory"));
  shell->tabs->addTab(settings, QStringLiteral("Settings"));
  shell->tabs->setCurrentIndex(0);
  shell->window->setCentralWidget(shell->tabs);
  return shell;
}

}  // namespace clientui
