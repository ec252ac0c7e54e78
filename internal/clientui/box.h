#pragma once

class QWidget;

namespace clientui {

// Removes every child of `box`'s layout and deletes it at once, so the next
// layout pass sees only what is appended afterwards. `box` must have a
// layout. Interface thread.
void clearBox(QWidget* box);

}  // namespace clientui
