// Saving a report writes the report and nothing else: the save dialog
// keeps no history or last folder in the user's settings. The process runs
// with HOME and XDG_CONFIG_HOME on a folder of its own, set before the
// toolkit first looks for either; saves go into that folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <cstdlib>
#include <string>

#include "clientui/findings_actions.h"
#include "directory_qstring_print.h"
#include "ops_fixture.h"

namespace {

using clientui::FindingsActions;
using opstest::OpsWindow;

// Made before main, and so before the application reads the environment.
struct EmptyHome {
  EmptyHome() {
    char pattern[] = "/tmp/velmora-home-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    path = pattern;
    setenv("HOME", pattern, 1);
    setenv("XDG_CONFIG_HOME", pattern, 1);
  }
  ~EmptyHome() { QDir(QString::fromStdString(path)).removeRecursively(); }
  std::string path;
};
const EmptyHome kHome;

// Every file under the home folder, by its path there.
QStringList filesAtHome() {
  const QString root = QString::fromStdString(kHome.path);
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

class SaveSettings : public OpsWindow {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpsWindow::SetUp());
    ASSERT_NO_FATAL_FAILURE(runAudit());
  }

  // Saves through the dialog as `name` in the home folder and waits for it.
  void saveAs(const QString& name) {
    shell->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell->window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
      dialog = shell->window->findChild<QFileDialog*>(
          QString::fromUtf16(FindingsActions::kSaveDialogName));
      return dialog && dialog->isVisible();
    }));
    const QString path = QString::fromStdString(kHome.path) + u'/' + name;
    dialog->selectFile(path);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(path); }))
        << filesAtHome().join(u' ').toStdString();
    // Whatever the dialog leaves behind once it is done happens now.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

TEST_F(SaveSettings, OnlyTheSavedReportsAreWritten) {
  ASSERT_TRUE(filesAtHome().isEmpty()) << filesAtHome().join(u' ').toStdString();
  ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("first.json")));
  EXPECT_EQ(filesAtHome(), QStringList{QStringLiteral("first.json")});
  // A second save, through the same dialog, adds its report and nothing else.
  ASSERT_NO_FATAL_FAILURE(saveAs(QStringLiteral("second.md")));
  EXPECT_EQ(filesAtHome(),
            (QStringList{QStringLiteral("first.json"), QStringLiteral("second.md")}));
}

}  // namespace
