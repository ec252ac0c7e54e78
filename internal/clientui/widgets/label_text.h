#pragma once

#include <QString>

class QLabel;

namespace clientui {

// What labels that show a service's or a status's text add to plain text.
// Interface thread.

// Lets the operator select `label`'s text with the mouse and the keyboard
// (once it has the focus, by a click) and copy it; still plain text.
void makeSelectable(QLabel* label);

// The text selected in `label` as Ctrl+C copies it: line breaks as line
// feeds, where QLabel::selectedText has paragraph separators (U+2029).
QString selectedPlainText(const QLabel* label);

// Shows `label`'s whole text as its tooltip (wrapped at the screen's edge,
// a word too long for one line broken inside it; escaped, so still plain
// text) whenever part of it is cut off, by the label's own width or by the
// edge of what holds it (a scroll area that scrolls vertically only cuts
// wide content at its trailing edge). A label that wraps at word boundaries
// is cut where one word is wider than what shows it. A label whose text
// fits shows no tooltip.
void tipWhenCut(QLabel* label);

// Sets `label`'s font to the system's fixed-pitch font, for raw JSON.
void useFixedPitch(QLabel* label);

}  // namespace clientui
