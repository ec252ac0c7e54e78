#include "text/control.h"

#include "text/hex.h"

namespace text {

std::string EscapeControls(std::string_view s, ControlEscape style) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (!IsControl(c)) {
      out.push_back(c);
      continue;
    }
    if (style == ControlEscape::kShortForms && (c == '\n' || c == '\r' || c == '\t')) {
      out.push_back('\\');
      out.push_back(c == '\n' ? 'n' : c == '\r' ? 'r' : 't');
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    out.append("\\x");
    out.push_back(HexDigit(b >> 4));
    out.push_back(HexDigit(b));
  }
  return out;
}

}  // namespace text
