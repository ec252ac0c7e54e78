#include "clientui/main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMainWindow>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <future>

#include "clientui/assets/icon.h"
#include "clientui/audit_tab.h"
#include "clientui/directory_tab.h"
#include "clientui/environment.h"
#include "clientui/settings_tab.h"
#include "clientui/shell.h"

namespace clientui {

namespace {

constexpr int kWindowWidth = 1020;
constexpr int kWindowHeight = 740;
constexpr int kSettingsTab = 2;

// The embedded icon, or a null image when its bytes do not decode. Any
// thread.
QImage decodeApplicationIcon() {
  const assets::Resource& icon = assets::Icon();
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(icon.bytes.data()),
                                             static_cast<qsizetype>(icon.bytes.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // PNG by name, no probing: probing loads every image-format plugin, which
  // costs more at start than decoding the icon itself.
  QImageReader reader(&buffer, "png");
  reader.setAutoDetectImageFormat(false);
  // Converted here to what a pixmap holds, off the interface thread too.
  return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

Shell* buildMainWindow() {
  Shell* shell = buildFirstFrame();
  completeMainWindow(*shell);
  return shell;
}

Shell* buildFirstFrame() {
  // Handlers and completion steps refer to the shell: never freed.
  auto* shell = new Shell;

  // The 16-bit icon decodes on a thread of its own while the tabs are built,
  // and is set before the window is shown.
  std::future<QImage> decoded = std::async(std::launch::async, decodeApplicationIcon);

  shell->window = new QMainWindow;
  shell->window->setWindowTitle(
      QStringLiteral("Velmora \u2014 Professional DNS & Network Diagnostics"));
  shell->window->resize(kWindowWidth, kWindowHeight);

  QWidget* audit = buildAuditTab(*shell);

  shell->tabs = new QTabWidget;
  shell->tabs->setTabPosition(QTabWidget::North);
  shell->tabs->addTab(audit, QStringLiteral("Kestravin"));
  shell->tabs->addTab(buildDirectoryTab(*shell), QStringLiteral("Tool Directory"));
  shell->tabs->addTab(makeSettingsTab(), QStringLiteral("Settings"));
  shell->tabs->setCurrentIndex(0);
  shell->window->setCentralWidget(shell->tabs);

  const QImage image = decoded.get();
  const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
  QApplication::setWindowIcon(icon);
  shell->window->setWindowIcon(icon);
  return shell;
}

void completeMainWindow(Shell& shell) {
  // The last tab: its widgets join the end of the window's focus chain, where
  // they stand when built with the others, and Tab follows that chain.
  const StartSettings start = readStartSettings();
  fillSettingsTab(shell, static_cast<QScrollArea*>(shell.tabs->widget(kSettingsTab)), start);
}

}  // namespace clientui
