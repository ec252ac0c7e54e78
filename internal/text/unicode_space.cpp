#include "text/unicode_space.h"

#include <cstddef>

namespace text {
namespace {

// The code point of the well-formed UTF-8 sequence of exactly `s.size()`
// bytes (one to three: every white-space character lies in the BMP), or -1.
// Overlong forms are not well-formed, so "\xC0\xA0" is no space.
long codePoint(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  switch (s.size()) {
    case 1:
      return byte(0) < 0x80 ? byte(0) : -1;
    case 2:
      if (byte(0) < 0xC2 || byte(0) > 0xDF || !continuation(1)) return -1;
      return ((byte(0) & 0x1FL) << 6) | (byte(1) & 0x3F);
    case 3: {
      if ((byte(0) & 0xF0) != 0xE0 || !continuation(1) || !continuation(2)) return -1;
      const long c = ((byte(0) & 0x0FL) << 12) | ((byte(1) & 0x3FL) << 6) | (byte(2) & 0x3F);
      return c < 0x800 ? -1 : c;
    }
    default:
      return -1;
  }
}

bool isSpace(std::string_view sequence) {
  const long c = codePoint(sequence);
  return c >= 0 && IsUnicodeSpace(static_cast<char32_t>(c));
}

// The length of the white-space character at the front (back) of `s`, or 0.
std::size_t spaceAtFront(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (isSpace(s.substr(0, n))) return n;
  }
  return 0;
}

std::size_t spaceAtBack(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (isSpace(s.substr(s.size() - n))) return n;
  }
  return 0;
}

}  // namespace

std::string_view TrimUnicodeSpace(std::string_view s) {
  while (const std::size_t n = spaceAtFront(s)) s.remove_prefix(n);
  while (const std::size_t n = spaceAtBack(s)) s.remove_suffix(n);
  return s;
}

}  // namespace text
