#pragma once

// Terminal cell widths by the Unicode character data of ICU: East Asian
// Width (wide and fullwidth take two cells), emoji presentation (two cells,
// by default or when U+FE0F asks for it), and zero for marks, format
// characters and the joiners between the parts of an emoji.

namespace cli {

// Cells `c` takes on its own: 0, 1 or 2. Any thread.
int CellWidth(char32_t c);

// Whether U+FE0F after `c` makes it an emoji drawn in two cells. Any thread.
bool TakesEmojiPresentation(char32_t c);

}  // namespace cli
