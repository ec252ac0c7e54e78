#include "clientui/findings_actions.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPoint>
#include <QShortcut>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <string>

#include "clientui/report_file.h"
#include "clientui/text.h"
#include "clientui/widgets/card.h"
#include "clientui/widgets/label_text.h"

namespace clientui {

namespace {

void copyText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// Adds an action that copies `text`, taken now: the menu outlives nothing it
// points at.
void addCopy(QMenu* menu, const QString& caption, const QString& text) {
  QObject::connect(menu->addAction(caption), &QAction::triggered, menu, [text] { copyText(text); });
}

QString labelText(const Card* card, const char16_t* name) {
  const auto* label = card->findChild<QLabel*>(QString::fromUtf16(name));
  return label ? label->text() : QString();
}

// The widget a context menu is for: the one under the mouse, or the focused
// one when the menu key opened it.
QWidget* menuTarget(QWidget* box, const QContextMenuEvent* event) {
  if (event->reason() != QContextMenuEvent::Mouse) {
    QWidget* focused = QApplication::focusWidget();
    return focused && box->isAncestorOf(focused) ? focused : box;
  }
  QWidget* under = box->childAt(event->pos());
  return under ? under : box;
}

}  // namespace

FindingsActions::FindingsActions(QWidget* box, QWidget* shortcutHost)
    : QObject(shortcutHost), box_(box), host_(shortcutHost) {
  copyId_ = new QAction(QStringLiteral("Copy report ID"), this);
  connect(copyId_, &QAction::triggered, this, [this] {
    if (report_) copyText(toQ(report_->ID));
  });
  copyMarkdown_ = new QAction(QStringLiteral("Copy report as Markdown"), this);
  copyMarkdown_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  connect(copyMarkdown_, &QAction::triggered, this, [this] {
    if (report_) copyText(toQ(RenderReport(*report_, ReportFormat::kMarkdown)));
  });
  save_ = new QAction(QStringLiteral("Save report as\u2026"), this);
  save_->setShortcut(QKeySequence::Save);
  connect(save_, &QAction::triggered, this, &FindingsActions::askWhereToSave);
  // Window shortcuts of a widget count while it is shown: here, while the
  // audit tab is the current tab.
  host_->addAction(copyMarkdown_);
  host_->addAction(save_);

  // Shift+F10 opens the menu as the menu key does, for keyboards without
  // one; on Linux the toolkit itself knows only the menu key.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), box_);
  menuKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] {
    QWidget* focused = QApplication::focusWidget();
    QWidget* at = focused && box_->isAncestorOf(focused) ? focused : box_;
    const QPoint centre = at->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at->mapTo(box_, centre),
                            at->mapToGlobal(centre));
    openMenu(&event);
  });

  box_->installEventFilter(this);
  updateEnabled();
}

void FindingsActions::addMenuActions(const std::vector<QAction*>& actions) {
  extra_.insert(extra_.end(), actions.begin(), actions.end());
}

void FindingsActions::setReport(const client::ReportDetail& report) {
  report_ = report;
  updateEnabled();
}

void FindingsActions::clearReport() {
  report_.reset();
  updateEnabled();
}

void FindingsActions::updateEnabled() {
  for (QAction* a : {copyId_, copyMarkdown_, save_}) a->setEnabled(report_.has_value());
}

void FindingsActions::askWhereToSave() {
  if (!report_) return;
  // Qt's file dialog writes its history and last folder to the user's
  // settings (QtProject.conf, or the registry) when it is destroyed, and the
  // program keeps nothing between runs: so one dialog is made and kept,
  // hidden between saves, as long as the window, which lives as long as the
  // process.
  if (saveDialog_ == nullptr) {
    QStringList filters;
    for (const ReportFormatInfo& info : ReportFormats()) filters << QString::fromUtf16(info.filter);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform's own dialog where there is one.
    saveDialog_ = new QFileDialog(host_->window(), QStringLiteral("Save report as"), folder);
    saveDialog_->setObjectName(QString::fromUtf16(kSaveDialogName));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setNameFilters(filters);
    // Hidden rather than destroyed, the dialog would keep the focus where a
    // platform does not hand it back itself.
    connect(saveDialog_, &QDialog::finished, this, [this] { host_->window()->activateWindow(); });
    connect(saveDialog_, &QFileDialog::fileSelected, this, [this](const QString& path) {
      saveTo(path, static_cast<int>(
                       saveDialog_->nameFilters().indexOf(saveDialog_->selectedNameFilter())));
    });
  }
  saveDialog_->selectNameFilter(QString::fromUtf16(ReportFormats().front().filter));
  saveDialog_->selectFile(SuggestedReportName(*report_, ReportFormat::kJson));
  saveDialog_->open();  // returns at once
}

void FindingsActions::saveTo(const QString& path, int filterIndex) {
  if (!report_ || path.isEmpty()) return;
  const auto formats = ReportFormats();
  const ReportFormat chosen =
      filterIndex >= 0 && static_cast<std::size_t>(filterIndex) < formats.size()
          ? formats[static_cast<std::size_t>(filterIndex)].format
          : ReportFormat::kJson;
  const SaveTarget target = ResolveSaveTarget(path, chosen);
  const std::string bytes = RenderReport(*report_, target.format);
  // The file dialog asked before it returned a file that is there; a suffix
  // added here names another file, which may be there as well.
  if (target.path == path || !QFileInfo::exists(target.path)) {
    writeReport(target.path, bytes);
    return;
  }
  auto* ask = new QMessageBox(QMessageBox::Warning, QStringLiteral("Save report as"),
                              QFileInfo(target.path).fileName() +
                                  QStringLiteral(" already exists.\nDo you want to replace it?"),
                              QMessageBox::Yes | QMessageBox::No, host_->window());
  ask->setTextFormat(Qt::PlainText);
  ask->setDefaultButton(QMessageBox::No);
  ask->setAttribute(Qt::WA_DeleteOnClose);
  connect(ask, &QMessageBox::buttonClicked, this,
          [this, ask, path = target.path, bytes](QAbstractButton* button) {
            if (ask->standardButton(button) == QMessageBox::Yes) writeReport(path, bytes);
          });
  ask->open();
}

void FindingsActions::writeReport(const QString& path, const std::string& bytes) {
  const auto written = WriteFileWhole(path, bytes);
  if (written) return;
  auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Save report"),
                              QStringLiteral("Could not save the report to ") + path +
                                  QStringLiteral(": ") + toQ(written.error().message),
                              QMessageBox::Ok, host_->window());
  box->setObjectName(QString::fromUtf16(kSaveErrorName));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

bool FindingsActions::eventFilter(QObject* watched, QEvent* event) {
  // Context menu events of the box's children that they leave alone reach
  // the box on their way up, where this filter sees them.
  if (watched == box_ && event->type() == QEvent::ContextMenu) {
    openMenu(static_cast<QContextMenuEvent*>(event));
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void FindingsActions::addCardActions(QMenu* menu, const Card* card) {
  addCopy(menu, QStringLiteral("Copy title"), card->title());
  addCopy(menu, QStringLiteral("Copy explanation"), labelText(card, u"explanation"));
  addCopy(menu, QStringLiteral("Copy evidence"), labelText(card, u"evidence"));
  addCopy(menu, QStringLiteral("Copy card"), card->plainText());
}

void FindingsActions::openMenu(QContextMenuEvent* event) {
  QWidget* target = menuTarget(box_, event);
  auto* menu = new QMenu(box_);
  menu->setObjectName(QStringLiteral("findingsMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);

  if (const auto* label = qobject_cast<QLabel*>(target); label && label->hasSelectedText())
    addCopy(menu, QStringLiteral("Copy"), selectedPlainText(label));
  const Card* card = nullptr;
  for (QWidget* w = target; w && w != box_; w = w->parentWidget()) {
    if ((card = qobject_cast<const Card*>(w))) break;
  }
  if (card) {
    addCardActions(menu, card);
  } else if (const auto* label = qobject_cast<QLabel*>(target);
             label && label->objectName() == QStringLiteral("summary")) {
    addCopy(menu, QStringLiteral("Copy summary line"), label->text());
  }
  if (!menu->isEmpty()) menu->addSeparator();
  menu->addAction(copyId_);
  menu->addAction(copyMarkdown_);
  menu->addAction(save_);
  if (!extra_.empty()) menu->addSeparator();
  for (QAction* action : extra_) menu->addAction(action);
  menu->popup(event->globalPos());
}

}  // namespace clientui
