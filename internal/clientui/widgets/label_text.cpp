#include "clientui/widgets/label_text.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QLabel>
#include <QObject>
#include <QToolTip>
#include <QWidget>

namespace clientui {

namespace {

// Whether some of `label`'s text lies beyond its own right edge or beyond
// the right edge of one of the widgets that hold it.
bool isCut(const QLabel* label) {
  // The width its text needs: all of it for a label without wrapping, its
  // widest word for one that wraps at word boundaries.
  const int needed = label->minimumSizeHint().width();
  if (needed > label->width()) return true;
  for (const QWidget* holder = label->parentWidget(); holder; holder = holder->parentWidget()) {
    if (label->mapTo(holder, QPoint(needed, 0)).x() > holder->width()) return true;
    if (holder->isWindow()) break;
  }
  return false;
}

// A word of a tip longer than this may break between any two of its ASCII
// characters: a tooltip wraps at word boundaries only and runs a wider word
// off the screen's edge. Shorter words keep wrapping whole.
constexpr qsizetype kUnbrokenWord = 40;

// `text` with a zero-width space between neighbouring ASCII characters of
// each word longer than kUnbrokenWord, where the tip may then wrap (so never
// inside a surrogate pair or before a combining mark).
QString breakLongWords(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    if (end == start) {
      out += text[start++];
      continue;
    }
    const bool breakable = end - start > kUnbrokenWord;
    for (qsizetype i = start; i < end; ++i) {
      out += text[i];
      if (breakable && i + 1 < end && text[i].unicode() < 0x80 && text[i + 1].unicode() < 0x80)
        out += QChar(0x200B);
    }
    start = end;
  }
  return out;
}

// Answers the tooltip requests of the labels it watches; one for all.
class CutTip : public QObject {
 public:
  static CutTip* instance() {
    static CutTip* tip = new CutTip;  // lives as long as the process
    return tip;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label || !label->toolTip().isEmpty()) return false;
    if (isCut(label)) {
      // As rich text the tip wraps at the screen's edge; escaped, the
      // service's text shows as it is, line breaks and indents kept.
      const QString tip = QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                          breakLongWords(label->text()).toHtmlEscaped() + QStringLiteral("</p>");
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, label);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
};

}  // namespace

void makeSelectable(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QString selectedPlainText(const QLabel* label) {
  return label->selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void tipWhenCut(QLabel* label) { label->installEventFilter(CutTip::instance()); }

void useFixedPitch(QLabel* label) {
  label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

}  // namespace clientui
