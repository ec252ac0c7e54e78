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
                          label->text().toHtmlEscaped() + QStringLiteral("</p>");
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
