#pragma once

#include <string_view>

namespace text {

// Whether `c` has the Unicode White_Space property: tab to carriage return,
// space, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
constexpr bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The UTF-8 text `s` without the Unicode white space at either end; white
// space inside stays. A byte sequence that is not well-formed UTF-8 is not
// white space. The result views `s`. Any thread.
std::string_view TrimUnicodeSpace(std::string_view s);

}  // namespace text
