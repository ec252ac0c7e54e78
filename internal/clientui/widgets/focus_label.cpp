#include "clientui/widgets/focus_label.h"

#include "clientui/widgets/focus_frame.h"
#include "clientui/widgets/label_text.h"

namespace clientui {

FocusLabel::FocusLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  setText(text);
  makeSelectable(this);
  // Selectable labels take the focus on a click only; these are worth
  // reaching with Tab.
  setFocusPolicy(Qt::StrongFocus);
}

void FocusLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (hasFocus()) drawFocusFrame(this);
}

}  // namespace clientui
