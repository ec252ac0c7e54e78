#pragma once

class QWidget;

namespace clientui {

// Draws the style's focus rectangle just inside `widget`'s edge, for widgets
// that take focus but draw no focus of their own (cards, status lines).
// Call from the widget's paintEvent. Interface thread.
void drawFocusFrame(QWidget* widget);

}  // namespace clientui
