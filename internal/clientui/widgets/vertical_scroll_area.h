#pragma once

class QScrollArea;
class QWidget;

namespace clientui {

// A scroll area around `content` (taking ownership of it) that scrolls
// vertically only: no horizontal scroll bar, and no sideways scrolling by a
// wheel or touchpad, the arrow keys or a focus change either. Content wider
// than the area is cut at its trailing edge; the leading edge stays in view.
// The area is no Tab stop; Tab keeps the focused widget inside in view.
// Never fails. Interface thread.
QScrollArea* makeVerticalScrollArea(QWidget* content);
// The same area without content yet; setWidget gives it later.
QScrollArea* makeVerticalScrollArea();

}  // namespace clientui
