#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// `text` safe to write to a terminal on one line: every control character
// (C0, DEL, C1: line breaks and escape sequences included) written as \xHH
// per byte, invalid UTF-8 as U+FFFD. A service's text cannot move the
// cursor, change colours or forge a line. Any thread.
std::string Printable(std::string_view text);

// `text` made printable line by line: its line feeds stay, every other
// control is written as Printable writes it. Any thread.
std::string PrintableLines(std::string_view text);

// Columns `text` takes on a terminal, by East Asian Width and emoji
// presentation (cell_width.h): an emoji that is narrow by default and
// followed by U+FE0F counts as two. Any thread.
std::size_t DisplayWidth(std::string_view text);

// `text` cut to at most `columns` columns, whole characters only.
std::string FitWidth(std::string_view text, std::size_t columns);

// `text` lower-cased character by character by the simple mapping.
std::string SimpleLower(std::string_view text);

}  // namespace cli
