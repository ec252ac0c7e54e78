#include "wire/flat_reader.h"

#include "wire/scan.h"
#include "wire/utf8.h"

namespace wire::detail {

bool FlatCursor::open(bool& end) {
  skipWs();
  if (p_ == end_ || *p_ != '{') return false;
  ++p_;
  skipWs();
  if (p_ != end_ && *p_ == '}') {
    ++p_;
    end = true;
  }
  return true;
}

bool FlatCursor::name(std::string_view& out) {
  if (p_ == end_ || *p_ != '"') return false;
  const char* start = ++p_;
  // Escapes and bytes beyond ASCII (which may fold onto a table name) are
  // left to the general reader.
  p_ = stringRun<true>(p_, end_);
  if (p_ == end_ || *p_ != '"') return false;
  out = std::string_view(start, static_cast<std::size_t>(p_ - start));
  ++p_;
  skipWs();
  if (p_ == end_ || *p_ != ':') return false;
  ++p_;
  skipWs();
  return p_ != end_;
}

bool FlatCursor::next(bool& end) {
  skipWs();
  if (p_ == end_) return false;
  if (*p_ == '}') {
    ++p_;
    end = true;
    return true;
  }
  if (*p_ != ',') return false;
  ++p_;
  skipWs();
  return p_ != end_;
}

bool FlatCursor::finish() {
  skipWs();
  return p_ == end_;
}

bool FlatCursor::word(std::string_view w) {
  if (static_cast<std::size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) {
    return false;
  }
  p_ += w.size();
  return true;
}

bool FlatCursor::text(std::string_view& out) {
  if (*p_ != '"') return false;
  const char* start = ++p_;
  for (;;) {
    p_ = stringRun<true>(p_, end_);
    if (p_ == end_) return false;
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c < 0x80) return false;  // an escape or a control character
    // Valid sequences stand as they are; others would become U+FFFD.
    std::size_t n = utf8::SequenceLength(p_, end_);
    if (n == 0) return false;
    p_ += n;
  }
  out = std::string_view(start, static_cast<std::size_t>(p_ - start));
  ++p_;
  return true;
}

bool FlatCursor::integer(std::int64_t& out) {
  const char* p = p_;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end_ || !isDigit(*p)) return false;
  // A leading zero stands alone; "01" is no JSON number.
  if (*p == '0' && p + 1 != end_ && isDigit(p[1])) return false;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t v = 0;
  for (; p != end_ && isDigit(*p); ++p) {
    auto d = static_cast<std::uint64_t>(*p - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // A fraction or an exponent is no integer; the general reader says so.
  if (p != end_ && (*p == '.' || *p == 'e' || *p == 'E')) return false;
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  p_ = p;
  return true;
}

bool FlatCursor::skipScalar() {
  switch (*p_) {
    case '"': {
      std::string_view unused;
      return text(unused);
    }
    case 'n':
      return word("null");
    case 't':
      return word("true");
    case 'f':
      return word("false");
    default: {
      std::int64_t unused = 0;
      return integer(unused);
    }
  }
}

}  // namespace wire::detail
