#pragma once

#include <string>
#include <string_view>

namespace text {

// The C0 control characters U+0000..U+001F and DEL (U+007F).
constexpr bool IsControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

enum class ControlEscape {
  kHex,         // every control character as \xhh
  kShortForms,  // line feed, carriage return and tab as \n, \r, \t; the rest as \xhh
};

// `s` with every control character written as an escape (lower-case hex
// digits) and every other byte as it stands, so that the result shows what
// `s` holds on one line without carrying a control character. Any thread.
std::string EscapeControls(std::string_view s, ControlEscape style = ControlEscape::kHex);

}  // namespace text
