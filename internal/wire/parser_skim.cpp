#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "text/hex.h"
#include "wire/reader.h"
#include "wire/scan.h"
#include "wire/token_index.h"

// The quick pass over a value that is only checked (a skipped member, a raw
// value): one tight loop, over the index of token starts or byte by byte,
// with no error text. It accepts exactly the JSON the general walk accepts; whatever it
// does not take, the walk reads again from the start and names.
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
    if (isShortEscape(p[1])) {
      p += 2;
      continue;
    }
    if (p[1] != 'u' || end - p < 6) return nullptr;
    for (int i = 2; i < 6; ++i) {
      if (text::HexValue(p[i]) < 0) return nullptr;
    }
    p += 6;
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

// The next token start of `index` through the cursor `at`..`last`, or
// nullptr.
[[gnu::always_inline]] inline const char* nextToken(TokenIndex& index, const char* const*& at,
                                                    const char* const*& last) {
  if (at == last) [[unlikely]] {
    const std::span<const char* const> run = index.more();
    if (run.empty()) return nullptr;
    at = run.data();
    last = at + run.size();
  }
  return *at++;
}

// From the token of a member name onto the token of its value, past the
// colon; nullptr when either is missing.
[[gnu::always_inline]] inline const char* pastNameToken(const char* t, TokenIndex& index,
                                                        const char* const*& at,
                                                        const char* const*& last) {
  if (*t != '"') return nullptr;
  t = nextToken(index, at, last);
  if (t == nullptr || *t != ':') return nullptr;
  return nextToken(index, at, last);
}

// A number or word must end where its run of bytes does: at the end, at
// white space, or at a byte that starts a token.
inline bool scalarEnds(const char* e, const char* end) {
  if (e == nullptr) return false;
  if (e == end) return true;
  switch (*e) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ',':
    case ':':
    case '{':
    case '}':
    case '[':
    case ']':
    case '"':
      return true;
    default:
      return false;
  }
}

// The containers the quick pass holds open, one bit each (set for an
// object); deeper text is left to the walk.
constexpr unsigned kSkimDepth = 63;

}  // namespace

bool Parser::skim() {
  const TokenClassifier* way = SkimClassifier();
  return way != nullptr ? skimTokens(way->index) : skimBytes();
}

// Walks the token starts of the index, so that the bytes of strings and of
// white space are not looked at one by one; the index has checked what
// strings hold.
bool Parser::skimTokens(IndexTokens indexTokens) {
  TokenIndex index(p_, end_, indexTokens);
  // The cursor over the index: locals only, so that it stays in registers.
  const char* const* at = nullptr;
  const char* const* last = nullptr;
  const char* t = nextToken(index, at, last);
  if (t != p_) return false;  // not on the first byte of a value
  // The question of the interrupt is due as in walk(): on the first byte
  // of a value, after so many values or past a point of the text.
  std::size_t values = valuesToCheck_;
  const char* checkAt = checkAt_;
  struct KeepCount {
    Parser& parser;
    std::size_t& values;
    ~KeepCount() {
      if (!parser.failed()) parser.valuesToCheck_ = values;
    }
  } keepCount{*this, values};
  const char* valueEnd = nullptr;
  std::uint64_t objects = 0;  // bit n: the container at depth n is an object
  unsigned depth = 0;
  for (;;) {
    if (t > checkAt || --values == 0) [[unlikely]] {
      p_ = t;
      valuesToCheck_ = values;
      if (!limitsDue()) return false;
      values = valuesToCheck_;
      checkAt = checkAt_;
    }
    switch (*t) {
      case '{':
      case '[': {
        const bool object = *t == '{';
        if (++depth > kSkimDepth || depth_ + depth > kMaxDepth) return false;
        t = nextToken(index, at, last);
        if (t == nullptr) return false;
        if (*t == (object ? '}' : ']')) {  // empty: a complete value
          valueEnd = t + 1;
          --depth;
          break;
        }
        objects = (objects & ~(std::uint64_t{1} << depth)) | (std::uint64_t{object} << depth);
        if (object && (t = pastNameToken(t, index, at, last)) == nullptr) return false;
        continue;
      }
      case '"':
        // Within a container the next token tells where the string ends.
        if (depth == 0 && (valueEnd = pastString(t, end_)) == nullptr) return false;
        break;
      case 't':
        if (!scalarEnds(valueEnd = pastWord(t, end_, "true"), end_)) return false;
        break;
      case 'f':
        if (!scalarEnds(valueEnd = pastWord(t, end_, "false"), end_)) return false;
        break;
      case 'n':
        if (!scalarEnds(valueEnd = pastWord(t, end_, "null"), end_)) return false;
        break;
      default:
        if (*t != '-' && !isDigit(*t)) return false;
        if (!scalarEnds(valueEnd = pastNumber(t, end_), end_)) return false;
    }
    // After a complete value: close what ends here, or move to the next item.
    for (;;) {
      if (depth == 0) {
        p_ = valueEnd;
        return true;
      }
      t = nextToken(index, at, last);
      if (t == nullptr) return false;
      const bool object = ((objects >> depth) & 1) != 0;
      if (*t == ',') {
        t = nextToken(index, at, last);
        if (t == nullptr || (object && (t = pastNameToken(t, index, at, last)) == nullptr)) {
          return false;
        }
        break;
      }
      if (*t != (object ? '}' : ']')) return false;
      valueEnd = t + 1;
      --depth;
    }
  }
}

// Byte by byte, where the CPU has no quick way to index.
bool Parser::skimBytes() {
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
