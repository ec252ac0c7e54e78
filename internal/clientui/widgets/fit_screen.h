#pragma once

class QWidget;

namespace clientui {

// Shrinks the top-level `window` to the available area of its screen when
// it is larger, as at 200 % on a laptop screen; a window that fits keeps its
// size. Call before showing it. Interface thread.
void fitToScreen(QWidget* window);

}  // namespace clientui
