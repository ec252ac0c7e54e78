#include "clientui/widgets/selectable_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "clientui/widgets/label_text.h"

namespace clientui {

namespace {

// The text's direction as a plain label takes it: from its first strong
// character.
Qt::LayoutDirection textDirection(const QString& text) {
  return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

// The indent a label applies: its own, or half an "x" inside a frame.
int effectiveIndent(const QLabel& label, bool forSize) {
  const int indent = label.indent();
  if (indent >= 0 || !label.frameWidth()) return indent;
  const int x = label.fontMetrics().horizontalAdvance(u'x');
  return forSize ? x - label.margin() * 2 : x / 2 - label.margin();
}

}  // namespace

SelectableLabel::SelectableLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  setText(text);
  makeSelectable(this);
}

int SelectableLabel::alignmentShown() const {
  return static_cast<int>(QStyle::visualAlignment(textDirection(text()), alignment()));
}

bool SelectableLabel::needsDocument() const {
  return wordWrap() || hasFocus() || hasSelectedText();
}

QSize SelectableLabel::sizeHint() const {
  if (wordWrap()) return QLabel::sizeHint();
  ensurePolished();
  // A layout asks for both hints, several times, of each label it holds.
  if (!measured_.isValid() || measuredIndent_ != indent() || measuredText_ != text()) {
    measured_ = measure();
    measuredText_ = text();
    measuredIndent_ = indent();
  }
  return measured_.expandedTo(minimumSize());
}

QSize SelectableLabel::measure() const {
  // As QLabel measures plain text without a document.
  const QFontMetrics metrics = fontMetrics();
  const int align = alignmentShown();
  int hextra = 2 * margin();
  int vextra = hextra;
  const int indent = effectiveIndent(*this, true);
  if (indent > 0) {
    if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += indent;
    if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += indent;
  }
  const QMargins contents = contentsMargins();
  const int width = 2000 - hextra - contents.left() - contents.right();
  const int flags = align & ~(Qt::AlignVCenter | Qt::AlignHCenter);
  const QRect bounds = metrics.boundingRect(0, 0, width, 2000, flags, text());
  return {bounds.width() + hextra + contents.left() + contents.right(),
          bounds.height() + vextra + contents.top() + contents.bottom()};
}

// Without wrapping, the least a label needs is all of its one line.
QSize SelectableLabel::minimumSizeHint() const {
  return wordWrap() ? QLabel::minimumSizeHint() : sizeHint();
}

QRect SelectableLabel::textRect() const {
  QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  const int indent = effectiveIndent(*this, false);
  if (indent > 0) {
    const int align = alignmentShown();
    if (align & Qt::AlignLeft) area.setLeft(area.left() + indent);
    if (align & Qt::AlignRight) area.setRight(area.right() - indent);
    if (align & Qt::AlignTop) area.setTop(area.top() + indent);
    if (align & Qt::AlignBottom) area.setBottom(area.bottom() - indent);
  }
  return area;
}

void SelectableLabel::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
      measured_ = QSize();
      break;
    default:
      break;
  }
  QLabel::changeEvent(event);
}

void SelectableLabel::paintEvent(QPaintEvent* event) {
  if (needsDocument()) {
    QLabel::paintEvent(event);
    return;
  }
  // As QLabel draws plain text without a document.
  QPainter painter(this);
  drawFrame(&painter);
  QStyleOption option;
  option.initFrom(this);
  const int flags =
      alignmentShown() | (textDirection(text()) == Qt::LeftToRight ? Qt::TextForceLeftToRight
                                                                   : Qt::TextForceRightToLeft);
  style()->drawItemText(&painter, textRect(), flags, option.palette, isEnabled(), text(),
                        foregroundRole());
}

}  // namespace clientui
