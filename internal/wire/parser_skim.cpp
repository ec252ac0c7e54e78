#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/hex.h"
#include "wire/reader.h"
#include "wire/scan.h"

// The quick pass over a value that is only checked (a skipped member, a raw
// value): one tight loop with no error text. It accepts exactly the JSON
// the general walk accepts; whatever it does not take, the walk reads again
// from the start and names.
namespace wire::detail {
namespace {

// Past white space; one test when there is none, as in compact text.
inline const char* pastWs(const char* p, const char* end) {
  while (p != end && static_cast<unsigned char>(*p) <= ' ' && isWhiteSpace(*p)) ++p;
  return p;
}

// Past the string whose opening quote is at `p`, or nullptr.
inline const char* pastString(const char* p, const char* end) {
  ++p;
  for (;;) {
    p = stringRun<false>(p, end);
    if (p == end) return nullptr;
    if (*p == '"') return p + 1;
    if (*p != '\\' || end - p < 2) return nullptr;  // a control character, or a cut
    switch (p[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        p += 2;
        break;
      case 'u':
        if (end - p < 6) return nullptr;
        for (int i = 2; i < 6; ++i) {
          if (text::HexValue(p[i]) < 0) return nullptr;
        }
        p += 6;
        break;
      default:
        return nullptr;
    }
  }
}

inline const char* pastDigits(const char* p, const char* end) {
  while (p != end && isDigit(*p)) ++p;
  return p;
}

// Past the number at `p` (a '-' or a digit), or nullptr.
inline const char* pastNumber(const char* p, const char* end) {
  if (*p == '-') ++p;
  if (p == end) return nullptr;
  if (*p == '0') {
    ++p;
  } else if (isDigit(*p)) {
    p = pastDigits(p + 1, end);
  } else {
    return nullptr;
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    p = pastDigits(p + 1, end);
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !isDigit(*p)) return nullptr;
    p = pastDigits(p + 1, end);
  }
  return p;
}

inline const char* pastWord(const char* p, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - p) < word.size()) return nullptr;
  if (std::memcmp(p, word.data(), word.size()) != 0) return nullptr;
  return p + word.size();
}

// Past `"name"`, the colon and white space, onto the member's value; nullptr
// when any of it is missing or the text ends there.
inline const char* pastName(const char* p, const char* end) {
  if (*p != '"') return nullptr;
  p = pastString(p, end);
  if (p == nullptr) return nullptr;
  p = pastWs(p, end);
  if (p == end || *p != ':') return nullptr;
  p = pastWs(p + 1, end);
  return p == end ? nullptr : p;
}

// The containers the quick pass holds open, one bit each (set for an
// object); deeper text is left to the walk.
constexpr unsigned kSkimDepth = 63;

}  // namespace

bool Parser::skim() {
  const char* p = p_;
  const char* const end = end_;
  std::uint64_t objects = 0;  // bit n: the container at depth n is an object
  unsigned depth = 0;
  for (;;) {
    // On the first byte of a value, as walk() is when it spends.
    if (p > checkAt_ || --valuesToCheck_ == 0) [[unlikely]] {
      p_ = p;
      if (!limitsDue()) return false;
    }
    switch (*p) {
      case '{':
      case '[': {
        const bool object = *p == '{';
        if (++depth > kSkimDepth || depth_ + depth > kMaxDepth) return false;
        p = pastWs(p + 1, end);
        if (p == end) return false;
        if (*p == (object ? '}' : ']')) {  // empty: a complete value
          ++p;
          --depth;
          break;
        }
        objects = (objects & ~(std::uint64_t{1} << depth)) | (std::uint64_t{object} << depth);
        if (object && (p = pastName(p, end)) == nullptr) return false;
        continue;
      }
      case '"':
        p = pastString(p, end);
        break;
      case 't':
        p = pastWord(p, end, "true");
        break;
      case 'f':
        p = pastWord(p, end, "false");
        break;
      case 'n':
        p = pastWord(p, end, "null");
        break;
      default:
        if (*p != '-' && !isDigit(*p)) return false;
        p = pastNumber(p, end);
    }
    if (p == nullptr) return false;
    // After a complete value: close what ends here, or move to the next item.
    for (;;) {
      if (depth == 0) {
        p_ = p;
        return true;
      }
      p = pastWs(p, end);
      if (p == end) return false;
      const bool object = ((objects >> depth) & 1) != 0;
      if (*p == ',') {
        p = pastWs(p + 1, end);
        if (p == end) return false;
        if (object && (p = pastName(p, end)) == nullptr) return false;
        break;
      }
      if (*p != (object ? '}' : ']')) return false;
      ++p;
      --depth;
    }
  }
}

}  // namespace wire::detail
