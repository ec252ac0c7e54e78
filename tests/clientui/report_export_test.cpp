// Saving and copying the report the findings view shows: through the save
// dialog in each format, read back; a failed save that leaves nothing; and
// the shortcuts, which count only on the Kestravin tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <string>

#include "client/records.h"
#include "clientui/findings_actions.h"
#include "directory_qstring_print.h"
#include "ops_fixture.h"
#include "wire/reader.h"

namespace {

using clientui::FindingsActions;
using opstest::OpsWindow;

client::ReportDetail sourceReport() {
  client::ReportDetail report;
  EXPECT_TRUE(wire::ReadPayload(opstest::finishedReport(), report).has_value());
  return report;
}

std::string readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

class ReportExport : public OpsWindow {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpsWindow::SetUp());
    ASSERT_NO_FATAL_FAILURE(runAudit());
    ASSERT_TRUE(folder.isValid());
    shell->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell->window));
    QApplication::clipboard()->clear();
  }

  // Presses Ctrl+S where the focus is and returns the save dialog it opens.
  QFileDialog* pressSave() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QFileDialog* dialog = nullptr;
    testsupport::waitUntil([&] {
      dialog = shell->window->findChild<QFileDialog*>(
          QString::fromUtf16(FindingsActions::kSaveDialogName));
      return dialog && dialog->isVisible();
    });
    return dialog;
  }

  // Saves through the dialog: `name` in the test's folder, with `filter`.
  void saveAs(const QString& name, const QString& filter) {
    QFileDialog* dialog = pressSave();
    ASSERT_NE(dialog, nullptr) << "Ctrl+S opened no save dialog";
    dialog->selectNameFilter(filter);
    dialog->selectFile(name.startsWith(u'/') ? name : folder.filePath(name));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Save), nullptr);
    buttons->button(QDialogButtonBox::Save)->click();
  }

  QMessageBox* errorBox() const {
    return shell->window->findChild<QMessageBox*>(
        QString::fromUtf16(FindingsActions::kSaveErrorName));
  }

  QTemporaryDir folder;
};

// One save, read back.
struct SaveCase {
  const char* name;
  const char* typed;    // the name typed into the dialog
  const char* filter;   // the file type picked in it
  const char* written;  // the file that results
  std::function<void(const std::string&)> check;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

// Every check's ID and status, and the report ID, appear in a text export.
void expectEveryCheck(const std::string& text) {
  EXPECT_NE(text.find(opstest::kReportID), std::string::npos);
  for (const char* part : {"mx", "spf", "mta-sts", "PASS", "WARN", "FAIL"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

class ReportSave : public ReportExport, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ReportSave, WritesTheReportInTheChosenFormat) {
  const SaveCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(saveAs(QString::fromUtf8(c.typed), QString::fromUtf8(c.filter)));
  const QString written = folder.filePath(QString::fromUtf8(c.written));
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(written); }))
      << QDir(folder.path()).entryList().join(u' ').toStdString();
  EXPECT_EQ(errorBox(), nullptr);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1) << "a temporary file was left";
  c.check(readFile(written));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReportSave,
    ::testing::Values(
        SaveCase{"JsonReadsBackIntoTheSameRecord", "findings", "JSON (*.json)", "findings.json",
                 [](const std::string& text) {
                   client::ReportDetail back;
                   ASSERT_TRUE(wire::ReadPayload(text, back).has_value()) << text;
                   const client::ReportDetail source = sourceReport();
                   EXPECT_EQ(back.ID, source.ID);
                   EXPECT_EQ(back.Domain, source.Domain);
                   EXPECT_EQ(back.Status, source.Status);
                   ASSERT_TRUE(back.Summary.has_value());
                   EXPECT_EQ(back.Summary->TotalChecks, source.Summary->TotalChecks);
                   ASSERT_EQ(back.Checks.size(), source.Checks.size());
                   for (std::size_t i = 0; i < back.Checks.size(); ++i) {
                     EXPECT_EQ(back.Checks[i].ID, source.Checks[i].ID);
                     EXPECT_EQ(back.Checks[i].Status, source.Checks[i].Status);
                     EXPECT_EQ(back.Checks[i].Explanation, source.Checks[i].Explanation);
                     EXPECT_EQ(back.Checks[i].Evidence.bytes, source.Checks[i].Evidence.bytes);
                   }
                 }},
        SaveCase{"Markdown", "findings.md", "Markdown (*.md)", "findings.md",
                 [](const std::string& text) {
                   EXPECT_EQ(text.rfind("# Velmora report: example.com", 0), 0u) << text;
                   expectEveryCheck(text);
                 }},
        SaveCase{"HtmlByItsSuffixWhateverTheType", "findings.html", "JSON (*.json)",
                 "findings.html",
                 [](const std::string& text) {
                   EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u) << text.substr(0, 80);
                   expectEveryCheck(text);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that is there already is replaced only when the operator says so,
// also when the suffix was added to the name typed.
struct ReplaceCase {
  const char* name;
  const char* typed;
  QMessageBox::StandardButton answer;
  bool replaced;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReportReplace : public ReportExport, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReportReplace, AsksBeforeReplacingAFile) {
  const ReplaceCase& c = GetParam();
  const QString path = folder.filePath(QStringLiteral("findings.json"));
  {
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
  }
  // The question may run its own event loop; it is answered from a timer.
  QString asked;
  QTimer answer;
  answer.callOnTimeout([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      asked = box->text();
      answer.stop();
      box->button(c.answer)->click();
      return;
    }
  });
  answer.start(10);
  ASSERT_NO_FATAL_FAILURE(saveAs(QString::fromUtf8(c.typed), QStringLiteral("JSON (*.json)")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !asked.isEmpty(); })) << "nobody asked";
  EXPECT_TRUE(asked.startsWith(u"findings.json already exists.")) << asked.toStdString();
  if (c.replaced) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return readFile(path) != "earlier"; }));
    client::ReportDetail back;
    EXPECT_TRUE(wire::ReadPayload(readFile(path), back).has_value());
  } else {
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(path), "earlier");
  }
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("findings.json")});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReportReplace,
    ::testing::Values(ReplaceCase{"TypedWholeKept", "findings.json", QMessageBox::No, false},
                      ReplaceCase{"SuffixAddedKept", "findings", QMessageBox::No, false},
                      ReplaceCase{"SuffixAddedReplaced", "findings", QMessageBox::Yes, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A save that fails shows why and leaves the folder as it was.
struct FailedSaveCase {
  const char* name;
  const char* typed;  // relative to the test's folder
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) { *os << c.name; }

class ReportSaveFails : public ReportExport,
                        public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(ReportSaveFails, ShowsAnErrorAndLeavesNoFile) {
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("taken.json")));
  const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QFileDialog* dialog = pressSave();
  ASSERT_NE(dialog, nullptr);
  // The dialog itself refuses a missing folder or a folder as the file:
  // the path is handed on as a file selected elsewhere would be.
  emit dialog->fileSelected(folder.filePath(QString::fromUtf8(GetParam().typed)));
  dialog->close();

  ASSERT_TRUE(testsupport::waitUntil([&] { return errorBox() && errorBox()->isVisible(); }));
  EXPECT_TRUE(errorBox()->text().startsWith(u"Could not save the report to "))
      << errorBox()->text().toStdString();
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("taken.json"))).isEmpty());
  errorBox()->close();
}

INSTANTIATE_TEST_SUITE_P(Failures, ReportSaveFails,
                         ::testing::Values(FailedSaveCase{"NoSuchFolder", "missing/report.json"},
                                           FailedSaveCase{"TheNameIsAFolder", "taken.json"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The shortcuts act on the shown report, and only while its tab is current.
struct ShortcutCase {
  const char* name;
  int tab;
  Qt::KeyboardModifiers modifiers;
  Qt::Key key;
  bool opensSaveDialog;
  bool copiesMarkdown;
};

void PrintTo(const ShortcutCase& c, std::ostream* os) { *os << c.name; }

class ReportShortcut : public ReportExport, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ReportShortcut, ActsOnlyOnTheKestravinTab) {
  const ShortcutCase& c = GetParam();
  shell->tabs->setCurrentIndex(c.tab);
  shell->tabs->tabBar()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
  QCoreApplication::processEvents();
  auto* dialog =
      shell->window->findChild<QFileDialog*>(QString::fromUtf16(FindingsActions::kSaveDialogName));
  EXPECT_EQ(dialog != nullptr, c.opensSaveDialog);
  if (dialog) dialog->close();
  const std::string copied = QApplication::clipboard()->text().toStdString();
  if (c.copiesMarkdown) {
    EXPECT_EQ(copied.rfind("# Velmora report: example.com", 0), 0u) << copied;
    expectEveryCheck(copied);
  } else {
    EXPECT_EQ(copied, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReportShortcut,
    ::testing::Values(
        ShortcutCase{"CtrlSSaves", 0, Qt::ControlModifier, Qt::Key_S, true, false},
        ShortcutCase{"CtrlShiftCCopiesMarkdown", 0, Qt::ControlModifier | Qt::ShiftModifier,
                     Qt::Key_C, false, true},
        ShortcutCase{"CtrlSOnSettingsDoesNothing", 2, Qt::ControlModifier, Qt::Key_S, false, false},
        ShortcutCase{"CtrlShiftCOnTheDirectoryDoesNothing", 1,
                     Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
