#include "clientui/findings_actions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "clientui/text.h"
#include "clientui/widgets/card.h"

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
  box_->installEventFilter(this);
  updateEnabled();
}

void FindingsActions::setReport(const client::ReportDetail& report) {
  report_ = report;
  updateEnabled();
}

void FindingsActions::clearReport() {
  report_.reset();
  updateEnabled();
}

void FindingsActions::updateEnabled() { copyId_->setEnabled(report_.has_value()); }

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
    addCopy(menu, QStringLiteral("Copy"), label->selectedText());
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
  menu->popup(event->globalPos());
}

}  // namespace clientui
