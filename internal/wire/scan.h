#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/ascii_class.h"

// Byte-level steps shared by the readers of the wire module.
namespace wire::detail {

inline bool isDigit(char c) { return text::IsAsciiDigit(c); }

// JSON's white space: space, tab, line feed and carriage return.
inline bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline const char* skipWhiteSpace(const char* p, const char* end) {
  while (p != end && isWhiteSpace(*p)) ++p;
  return p;
}

// The first byte at or after `p` that a scan inside a JSON string must look
// at: a quotation mark, a backslash, a control character or, with
// kStopAtHigh, a byte above 0x7F; `end` when there is none. Eight bytes are
// tested at a time, since most string bytes need no attention.
template <bool kStopAtHigh>
inline const char* stringRun(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    const std::uint64_t quote = x ^ (kOnes * '"');
    const std::uint64_t slash = x ^ (kOnes * '\\');
    // A high bit left set marks a byte equal to zero (after the XOR) or
    // below 0x20; the tests are exact as to whether any byte matches.
    std::uint64_t stop =
        ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash) | ((x - kOnes * 0x20) & ~x);
    if constexpr (kStopAtHigh) stop |= x;
    stop &= kHighs;
    if (stop != 0) {
      // The lowest marked byte is exact (a false mark only follows a true
      // one), so on a little-endian machine it is the byte sought.
      if constexpr (std::endian::native == std::endian::little) {
        return p + (std::countr_zero(stop) >> 3);
      }
      break;
    }
    p += 8;
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || (kStopAtHigh && c >= 0x80)) break;
  }
  return p;
}

}  // namespace wire::detail
