#include "clientui/widgets/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QString>

#include "clientui/widgets/card.h"
#include "clientui/widgets/status_line.h"

namespace clientui {

namespace {

// A status line seen by assistive technology: a status bar with a fixed
// name and the line's text behind a read-only text interface, which the
// text updates of StatusLine::setStatus refer to.
class StatusLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit StatusLineAccessible(StatusLine* line)
      : QAccessibleWidget(line, QAccessible::StatusBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return label()->text();
    return QAccessibleWidget::text(t);
  }

  // Selection: the label's own, at most one range.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !label()->hasSelectedText()) return;
    *startOffset = label()->selectionStart();
    *endOffset = *startOffset + static_cast<int>(label()->selectedText().size());
  }
  int selectionCount() const override { return label()->hasSelectedText() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int) override { label()->setSelection(0, 0); }
  void setSelection(int, int startOffset, int endOffset) override {
    label()->setSelection(startOffset, endOffset - startOffset);
  }

  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}

  QString text(int startOffset, int endOffset) const override {
    return label()->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(label()->text().size()); }

  // Geometry per character is not offered: the line is read, not pointed at.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

 private:
  QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
  if (auto* line = qobject_cast<StatusLine*>(object)) return new StatusLineAccessible(line);
  // A card is read as a group named by its title (Card sets it as its
  // accessible name); a plain frame would be a nameless border.
  if (auto* card = qobject_cast<Card*>(object))
    return new QAccessibleWidget(card, QAccessible::Grouping);
  return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
  static const bool kInstalled = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)kInstalled;
}

}  // namespace clientui
