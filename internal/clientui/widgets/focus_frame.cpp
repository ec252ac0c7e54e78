#include "clientui/widgets/focus_frame.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>

namespace clientui {

void drawFocusFrame(QWidget* widget) {
  QStyleOptionFocusRect option;
  option.initFrom(widget);
  option.rect = widget->rect().adjusted(1, 1, -1, -1);
  option.backgroundColor = widget->palette().color(widget->backgroundRole());
  QPainter painter(widget);
  widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, widget);
}

}  // namespace clientui
