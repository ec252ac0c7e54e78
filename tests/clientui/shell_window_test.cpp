#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "catalog/tool.h"
#include "clientui/assets/icon.h"
#include "clientui/directory.h"
#include "clientui/main_window.h"
#include "clientui/shell.h"
#include "clientui/tool_dialog.h"
#include "clientui/widgets/password_entry.h"
#include "support/qt_wait.h"

namespace {

using clientui::Shell;

class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"VELMORA_API_URL", "API_URL", "VELMORA_API_TOKEN", "API_TOKEN"})
      qunsetenv(name);
    shell_ = clientui::buildMainWindow();
  }
  void TearDown() override { shell_->window->close(); }

  Shell* shell_ = nullptr;
};

// What a heading or a plain label must be: plain text, leading, bold or not, wrapped or not.
void expectLabel(QWidget* widget, const QString& text, bool bold, bool wrap) {
  auto* label = qobject_cast<QLabel*>(widget);
  ASSERT_NE(label, nullptr) << "expected a label showing " << text.toStdString();
  EXPECT_EQ(label->text(), text);
  EXPECT_EQ(label->textFormat(), Qt::PlainText) << text.toStdString();
  EXPECT_TRUE(label->alignment() & Qt::AlignLeading) << text.toStdString();
  EXPECT_EQ(label->font().bold(), bold) << text.toStdString();
  EXPECT_EQ(label->wordWrap(), wrap) << text.toStdString();
}

void expectVerticalOnly(QScrollArea* scroll) {
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(scroll->widgetResizable());
}

TEST_F(ShellWindow, WindowAndTabs) {
  QMainWindow* window = shell_->window;
  EXPECT_EQ(window->windowTitle(),
            QString::fromUtf8("Velmora \xE2\x80\x94 Professional DNS & Network Diagnostics"));
  EXPECT_EQ(window->size(), QSize(1020, 740));
  EXPECT_EQ(window->centralWidget(), shell_->tabs);
  EXPECT_FALSE(window->isVisible()) << "shown by Run, not by the builder";
  // The embedded icon decodes into both the application's and the window's icon.
  ASSERT_FALSE(assets::Icon().bytes.empty());
  EXPECT_EQ(window->windowIcon().availableSizes(), QList<QSize>{QSize(256, 256)});
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(256, 256)});

  QTabWidget* tabs = shell_->tabs;
  EXPECT_EQ(tabs->tabPosition(), QTabWidget::North);
  ASSERT_EQ(tabs->count(), 3);
  const QString titles[] = {QStringLiteral("Kestravin"), QStringLiteral("Tool Directory"),
                            QStringLiteral("Settings")};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->tabText(i), titles[i]);
    EXPECT_TRUE(tabs->tabIcon(i).isNull()) << i;
  }
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(shell_->currentClient.get() == nullptr);
  EXPECT_TRUE(shell_->loadedCatalog.empty());
}

TEST_F(ShellWindow, SettingsTabHoldsItsSevenChildrenInOrder) {
  auto* scroll = qobject_cast<QScrollArea*>(shell_->tabs->widget(2));
  expectVerticalOnly(scroll);
  QWidget* box = scroll->widget();
  auto* layout = qobject_cast<QVBoxLayout*>(box->layout());
  ASSERT_NE(layout, nullptr);
  ASSERT_EQ(layout->count(), 7);
  auto child = [&](int i) { return layout->itemAt(i)->widget(); };

  expectLabel(child(0), QStringLiteral("Connection & Security Settings"), true, false);

  auto* form = qobject_cast<QFormLayout*>(child(1)->layout());
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->rowCount(), 2);
  expectLabel(form->itemAt(0, QFormLayout::LabelRole)->widget(), QStringLiteral("API Endpoint"),
              false, false);
  EXPECT_EQ(form->itemAt(0, QFormLayout::FieldRole)->widget(), shell_->endpointEntry);
  expectLabel(form->itemAt(1, QFormLayout::LabelRole)->widget(),
              QStringLiteral("Authentication Token"), false, false);
  EXPECT_EQ(form->itemAt(1, QFormLayout::FieldRole)->widget(), shell_->tokenEntry);
  EXPECT_TRUE(shell_->endpointEntry->placeholderText().isEmpty());
  EXPECT_EQ(shell_->tokenEntry->placeholderText(), QStringLiteral("API bearer token (optional)"));
  EXPECT_EQ(shell_->tokenEntry->lineEdit()->echoMode(), QLineEdit::Password);

  auto* button = qobject_cast<QPushButton*>(child(2));
  ASSERT_EQ(button, shell_->connectButton);
  // "&&" is how a button shows one "&"; a single "&" would underline "S" instead.
  EXPECT_EQ(button->text(), QStringLiteral("Connect && Synchronize Catalog"));
  EXPECT_TRUE(button->isEnabled());

  ASSERT_EQ(child(3), shell_->connectionStatus);
  expectLabel(child(3),
              QStringLiteral("Ready. Connect to API to start diagnostics or run utility tools."),
              false, true);

  auto* separator = qobject_cast<QFrame*>(child(4));
  ASSERT_NE(separator, nullptr);
  EXPECT_EQ(separator->frameShape(), QFrame::HLine);

  expectLabel(child(5), QStringLiteral("Architecture & Privacy Guarantees"), true, false);

  const QString notes = QString::fromUtf8(
      "\xE2\x80\xA2 Egress Filtering: All outbound connections enforce strict SSRF blocks "
      "(RFC1918, RFC6598, loopback, cloud metadata).\n"
      "\xE2\x80\xA2 Zero-Redis Single Datastore: PostgreSQL manages all report persistence and "
      "SKIP LOCKED queue claims.\n"
      "\xE2\x80\xA2 Privacy Assurances: Local utility decoders run entirely on-device; email "
      "header analyzers never transmit message content.");
  EXPECT_EQ(notes.toUtf8().size(), 350);
  expectLabel(child(6), notes, false, false);
}

TEST_F(ShellWindow, ToolDirectoryFrame) {
  QWidget* page = shell_->tabs->widget(1);
  auto* border = page->layout();
  ASSERT_NE(border, nullptr);
  ASSERT_EQ(border->count(), 2);

  QWidget* top = border->itemAt(0)->widget();
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->layout()->count(), 2);
  expectLabel(top->layout()->itemAt(0)->widget(), QStringLiteral("Diagnostic Tools Directory"),
              true, false);
  EXPECT_EQ(top->layout()->itemAt(1)->widget(), shell_->toolSearch);
  EXPECT_EQ(shell_->toolSearch->placeholderText(),
            QStringLiteral("Search 50+ network, DNS, email, and reference tools..."));

  auto* scroll = qobject_cast<QScrollArea*>(border->itemAt(1)->widget());
  expectVerticalOnly(scroll);
  EXPECT_EQ(scroll->widget(), shell_->toolListBox);
  auto* list = qobject_cast<QVBoxLayout*>(shell_->toolListBox->layout());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 0) << "the filter does not run before the first load";

  // The centre takes the room the top does not need.
  shell_->tabs->setCurrentIndex(1);
  shell_->window->show();
  EXPECT_GT(scroll->height(), top->height());
}

// The widgets Tab can reach, in the window's focus chain order.
std::vector<std::string> focusChain(QWidget* window) {
  std::vector<std::string> chain;
  for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus)
      chain.push_back(std::string(w->metaObject()->className()) + " " +
                      w->objectName().toStdString());
  }
  return chain;
}

// Run shows the first frame and builds the Settings tab afterwards: the
// window keeps its size, its minimum and its current tab, and the result is
// the window buildMainWindow gives, Tab order included.
TEST_F(ShellWindow, TabsBuiltAfterTheFirstFrameChangeNothingOnScreen) {
  Shell* shell = clientui::buildFirstFrame();
  ASSERT_EQ(shell->tabs->count(), 3);
  EXPECT_EQ(shell->endpointEntry, nullptr);
  auto* settings = qobject_cast<QScrollArea*>(shell->tabs->widget(2));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->widget(), nullptr);

  shell->window->show();
  ASSERT_TRUE(testsupport::waitUntil([&] { return shell->window->isVisible(); }));
  const QSize size = shell->window->size();
  const QSize minimum = shell->window->minimumSizeHint();
  const QRect audit = shell->tabs->widget(0)->geometry();

  clientui::completeMainWindow(*shell);
  QCoreApplication::processEvents();
  EXPECT_EQ(shell->window->size(), size);
  EXPECT_EQ(shell->window->minimumSizeHint(), minimum);
  EXPECT_EQ(shell->tabs->currentIndex(), 0);
  EXPECT_EQ(shell->tabs->widget(0)->geometry(), audit);
  ASSERT_NE(shell->endpointEntry, nullptr);
  EXPECT_EQ(shell->endpointEntry->text(), QStringLiteral("http://127.0.0.1:8081"));
  EXPECT_EQ(settings->widget()->objectName(), QStringLiteral("settingsBox"));
  EXPECT_EQ(focusChain(shell->window), focusChain(shell_->window));
  shell->window->close();
}

// Content wider than a vertical-only scroll area is cut at the trailing edge;
// no sideways swipe, key or ensureVisible may shift it out of view (a hidden
// scroll bar still scrolls unless told otherwise).
TEST_F(ShellWindow, ScrollAreasNeverScrollSideways) {
  catalog::Tool wide;
  wide.ID = "whois";
  wide.Name = "Whois";
  wide.Purpose = std::string(400, 'w');
  wide.Availability = "implemented";
  shell_->loadedCatalog = {wide};
  clientui::filterDirectory(*shell_, QString());
  shell_->window->resize(500, 740);  // narrower than the Settings notes
  shell_->window->show();
  catalog::Tool narrow = wide;
  narrow.Purpose = "Looks up a domain";
  clientui::showToolDialog(shell_->window, nullptr, narrow);
  auto* dialog = shell_->window->findChild<clientui::ToolDialog*>();
  ASSERT_NE(dialog, nullptr);
  dialog->resultLabel()->setText(QString(400, u'x'));  // one word longer than a line

  struct Area {
    const char* name;
    int tab;  // the tab to show first, or -1 for the dialog
    QScrollArea* scroll;
  };
  const Area areas[] = {
      {"Settings", 2, qobject_cast<QScrollArea*>(shell_->tabs->widget(2))},
      {"Tool Directory", 1,
       shell_->window->findChild<QScrollArea*>(QStringLiteral("directoryScroll"))},
      {"tool dialog", -1, dialog->findChild<QScrollArea*>()},
  };
  for (const Area& area : areas) {
    SCOPED_TRACE(area.name);
    QScrollArea* scroll = area.scroll;
    ASSERT_NE(scroll, nullptr);
    if (area.tab >= 0) shell_->tabs->setCurrentIndex(area.tab);
    QWidget* content = scroll->widget();
    ASSERT_TRUE(testsupport::waitUntil([&] {
      return content->isVisible() && content->width() > scroll->viewport()->width();
    })) << "the content must be wider than the area for this check";

    const QPointF at = scroll->viewport()->rect().center();
    QWheelEvent swipe(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(-1200, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &swipe);
    EXPECT_EQ(content->x(), 0) << "sideways swipe";
    for (int i = 0; i < 20; ++i) {
      QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
      QCoreApplication::sendEvent(scroll, &right);
    }
    EXPECT_EQ(content->x(), 0) << "Right key";
    scroll->ensureVisible(content->width() - 1, 0);
    EXPECT_EQ(content->x(), 0) << "ensureVisible";
  }
  dialog->close();
}

}  // namespace
