#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "client/records.h"

class QAction;
class QContextMenuEvent;
class QFileDialog;
class QMenu;
class QWidget;

namespace clientui {

class Card;

// The copy and export actions of the findings area, beside what the
// findings view shows. A context menu (mouse, the menu key or Shift+F10)
// offers:
//   on a check card: Copy (the selected text, when there is some), Copy
//     title, Copy explanation, Copy evidence, Copy card (all of it as text);
//   on the summary line: Copy (selection), Copy summary line;
//   everywhere in the area, after those: Copy report ID, Copy report as
//     Markdown, Save report as..., then those of addMenuActions.
// Ctrl+S saves and Ctrl+Shift+C copies the report as Markdown while the area
// is shown. The report actions work on the report given to setReport and
// are disabled while there is none. The menu is a popup that returns at
// once; tests find it as QApplication::activePopupWidget(). Interface
// thread.
class FindingsActions : public QObject {
  Q_OBJECT

 public:
  // Watches `box`, the findings box; `shortcutHost` carries the shortcuts
  // (active while it is shown) and is the parent of dialogs.
  FindingsActions(QWidget* box, QWidget* shortcutHost);

  // The report the findings box shows now (after renderReportFindings), or
  // none (while an audit runs).
  void setReport(const client::ReportDetail& report);
  void clearReport();
  const std::optional<client::ReportDetail>& report() const { return report_; }

  QAction* copyReportIdAction() const { return copyId_; }
  QAction* copyMarkdownAction() const { return copyMarkdown_; }
  QAction* saveAction() const { return save_; }

  // Further actions the menu offers after its own, below a separator, in
  // the order given (the earlier reports, the comparison, problems first).
  void addMenuActions(const std::vector<QAction*>& actions);

  // Object names for tests: the save dialog (a QFileDialog, the platform's
  // own where it has one) and the error dialog of a failed save.
  static constexpr char16_t kSaveDialogName[] = u"saveReportDialog";
  static constexpr char16_t kSaveErrorName[] = u"saveReportError";

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void openMenu(QContextMenuEvent* event);
  void askWhereToSave();
  void saveTo(const QString& path, int filterIndex);
  void writeReport(const QString& path, const std::string& bytes);
  void addCardActions(QMenu* menu, const Card* card);
  void updateEnabled();

  QWidget* box_;
  QWidget* host_;
  std::optional<client::ReportDetail> report_;
  QAction* copyId_ = nullptr;
  QAction* copyMarkdown_ = nullptr;
  QAction* save_ = nullptr;
  QFileDialog* saveDialog_ = nullptr;  // made at the first save, then kept
  std::vector<QAction*> extra_;
};

}  // namespace clientui
