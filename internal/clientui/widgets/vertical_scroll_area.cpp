#include "clientui/widgets/vertical_scroll_area.h"

#include <QScrollArea>
#include <QScrollBar>

namespace clientui {

QScrollArea* makeVerticalScrollArea(QWidget* content) {
  QScrollArea* scroll = makeVerticalScrollArea();
  scroll->setWidget(content);
  return scroll;
}

QScrollArea* makeVerticalScrollArea() {
  auto* scroll = new QScrollArea;
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  // No Tab stop of its own: it would show no focus. The keys that scroll it
  // reach it from the focused widget inside, which Tab keeps in view.
  scroll->setFocusPolicy(Qt::NoFocus);
  // A hidden horizontal bar still scrolls (a sideways swipe, Left and Right,
  // ensureVisible) whenever the content is wider than the area; held at an
  // empty range it has nowhere to go.
  QScrollBar* bar = scroll->horizontalScrollBar();
  QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) {
    if (min != 0 || max != 0) bar->setRange(0, 0);
  });
  return scroll;
}

}  // namespace clientui
