#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/ascii_class.h"

// SSE2 is part of every x86-64 CPU; elsewhere the scans run eight bytes at a
// time in plain integers.
#if defined(__SSE2__)
#include <emmintrin.h>
#define WIRE_SCAN_SSE2 1
#endif

// Byte-level steps shared by the readers of the wire module.
namespace wire::detail {

inline bool isDigit(char c) { return text::IsAsciiDigit(c); }

// JSON's white space: space, tab, line feed and carriage return.
inline bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The letters that end a two-byte escape (\" \\ \/ \b \f \n \r \t).
inline bool isShortEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    default:
      return false;
  }
}

inline const char* skipWhiteSpace(const char* p, const char* end) {
  while (p != end && isWhiteSpace(*p)) ++p;
  return p;
}

// The first byte at or after `p` that a scan inside a JSON string must look
// at: a quotation mark, a backslash, a control character or, with
// kStopAtHigh, a byte above 0x7F; `end` when there is none. Sixteen bytes
// (SSE2) or eight are tested at a time, since most string bytes need no
// attention.
template <bool kStopAtHigh>
inline const char* stringRun(const char* p, const char* end) {
#if defined(WIRE_SCAN_SSE2)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte is a control character when the unsigned minimum with 0x1F
    // leaves it unchanged.
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
                     _mm_cmpeq_epi8(_mm_min_epu8(x, lastControl), x));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if constexpr (kStopAtHigh) mask |= static_cast<unsigned>(_mm_movemask_epi8(x));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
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

// Bit i of each mask stands for byte i of a block of 64.
struct BlockMasks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t open = 0;   // '{' and '['
  std::uint64_t close = 0;  // '}' and ']'
};

// The bytes of the 64 at `p` that a scan of nesting must look at.
inline BlockMasks classifyBlock(const char* p) {
  BlockMasks m;
#if defined(WIRE_SCAN_SSE2)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i caseBit = _mm_set1_epi8(0x20);
  auto bits = [](__m128i match, int at) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(match))) << at;
  };
  for (int at = 0; at < 64; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const __m128i folded = _mm_or_si128(x, caseBit);  // '[' and ']' become '{' and '}'
    m.quote |= bits(_mm_cmpeq_epi8(x, quote), at);
    m.backslash |= bits(_mm_cmpeq_epi8(x, slash), at);
    m.open |= bits(_mm_cmpeq_epi8(folded, open), at);
    m.close |= bits(_mm_cmpeq_epi8(folded, close), at);
  }
#else
  for (int at = 0; at < 64; ++at) {
    const std::uint64_t bit = std::uint64_t{1} << at;
    const char c = p[at];
    if (c == '"') m.quote |= bit;
    if (c == '\\') m.backslash |= bit;
    if ((c | 0x20) == '{') m.open |= bit;
    if ((c | 0x20) == '}') m.close |= bit;
  }
#endif
  return m;
}

// Bit i of the result: the parity of the set bits 0 to i of `x`.
inline std::uint64_t prefixXor(std::uint64_t x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

}  // namespace wire::detail
