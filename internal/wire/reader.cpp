#include "wire/reader.h"

#include <utility>

#include "text/ascii_case.h"
#include "text/hex.h"
#include "wire/scan.h"
#include "wire/utf8.h"

namespace wire {
namespace detail {
namespace {

// Four hex digits at `p` (which has at least four bytes), or -1.
long hex4(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = text::HexValue(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

std::string describe(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) return std::string("'") + c + "'";
  return std::string("byte 0x") + text::HexDigit(u >> 4) + text::HexDigit(u);
}

// Where the cursor next asks the interrupt: kInterruptBytes on, or the end.
const char* nextCheck(const char* p, const char* end) {
  return static_cast<std::size_t>(end - p) > kInterruptBytes ? p + kInterruptBytes : end;
}

// Texts up to this many bytes are kept inside the string itself and cost
// nothing beyond the record that holds them.
const std::size_t kShortText = std::string().capacity();

std::size_t heapBytes(const std::string& text) {
  return text.size() > kShortText ? text.size() : 0;
}

// What walk() hands over when it only validates: nothing is kept.
struct Skip {
  static constexpr bool kDecode = false;
  std::string unused;
  std::size_t taken() { return 0; }
  std::string& textBuffer() { return unused; }
  void text() {}
  void number(double) {}
  void boolean(bool) {}
  void container(char, bool, const std::string&) {}
  void next(const std::string&) {}
  void leave() {}
};

// Builds the free-form tree. Each open container lives inside its parent,
// which gains no members until the child closes, so the pointers stay valid.
class Build {
 public:
  static constexpr bool kDecode = true;
  explicit Build(Value& root) : slot_(&root) {}

  // The memory the values made since the last call take, roughly: what
  // each allocates for its contents and for its place in its container.
  std::size_t taken() { return std::exchange(taken_, 0); }

  std::string& textBuffer() { return text_; }
  void text() {
    taken_ += kNodeBytes + heapBytes(text_);
    *slot_ = Value::Text(std::move(text_));
    text_ = std::string();
  }
  void number(double d) { *slot_ = Value::Number(d); }
  void boolean(bool b) { *slot_ = Value::Bool(b); }
  // A container begins in the current slot; unless empty, its first item
  // (named `name` in a map) becomes the slot.
  void container(char closer, bool empty, const std::string& name) {
    taken_ += kNodeBytes;
    *slot_ = closer == '}' ? Value::Of(Map{}) : Value::Of(List{});
    if (empty) return;
    open_.push_back(slot_);
    next(name);
  }
  void next(const std::string& name) {
    Value& top = *open_.back();
    if (top.kind() == Value::Kind::kMap) {
      taken_ += kMapEntryBytes + heapBytes(name);
      slot_ = &top.asMap().insert_or_assign(name, Value()).first->second;
      return;
    }
    List& list = top.asList();
    const std::size_t room = list.capacity();
    slot_ = &list.emplace_back();
    taken_ += (list.capacity() - room) * sizeof(Value);
  }
  void leave() { open_.pop_back(); }

 private:
  // A value's node (a text, list or map) and a map's entry: its tree node,
  // name and value.
  static constexpr std::size_t kNodeBytes = 64;
  static constexpr std::size_t kMapEntryBytes = 32 + sizeof(std::string) + sizeof(Value);

  Value* slot_;
  std::vector<Value*> open_;
  std::string text_;
  std::size_t taken_ = 0;
};

}  // namespace

// "invalid character 'x' at offset 3: expected ..."
std::string invalidCharacter(char c, std::size_t offset, std::string_view expected) {
  std::string m = "invalid character " + describe(c) + " at offset " + std::to_string(offset);
  m += ": expected ";
  m += expected;
  return m;
}

Parser::Parser(std::string_view text, const ReadLimits* limits)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), checkAt_(end_) {
  if (limits == nullptr) return;
  maxList_ = limits->maxListRecords;
  maxOuterList_ = limits->maxOuterListRecords;
  maxBytes_ = limits->maxDecodedBytes;
  if (limits->interrupt) {
    interrupt_ = &limits->interrupt;
    valuesToCheck_ = kInterruptValues;
    checkAt_ = nextCheck(p_, end_);
  }
}

bool Parser::limitsDue() {
  if (spent_ > maxBytes_) {
    return fail(ErrorKind::kLimit,
                "decoded records larger than " + std::to_string(maxBytes_) + " bytes");
  }
  return checkpoint();
}

bool Parser::checkpoint() {
  if (interrupt_ == nullptr) {
    valuesToCheck_ = ReadLimits::kUnbounded;
    return true;
  }
  valuesToCheck_ = kInterruptValues;
  checkAt_ = nextCheck(p_, end_);
  if (Expected<void> goOn = (*interrupt_)(); !goOn) {
    interrupted_ = true;
    return fail(std::move(goOn.error()));
  }
  return true;
}

std::optional<std::size_t> Parser::countElements(std::size_t most) {
  const char* at = p_;
  const std::size_t depth = depth_;
  std::size_t count = 0;
  bool whole = true;
  for (bool closed = false; !closed && count < most; ++count) {
    if (!skipValue() || !nextItem<false>(']', closed)) {
      whole = false;
      break;
    }
  }
  p_ = at;
  depth_ = depth;
  if (whole) return count;
  // A fault is the read's to report, where it meets it.
  if (!interrupted_) {
    error_ = Error{};
    onValue_ = false;
  }
  return std::nullopt;
}

bool Parser::failListTooLong(std::size_t limit) {
  return fail(ErrorKind::kLimit, "more than " + std::to_string(limit) + " records in a list");
}

bool Parser::fail(Error error) {
  if (error_.message.empty()) error_ = std::move(error);
  return false;
}

bool Parser::failValue(ErrorKind kind, std::string message) {
  if (error_.message.empty()) onValue_ = true;
  return fail(kind, std::move(message));
}

bool Parser::failEof() { return fail(truncated()); }

bool Parser::failChar(std::string_view expected) {
  if (p_ == end_) return failEof();
  return fail(ErrorKind::kSyntax,
              invalidCharacter(*p_, static_cast<std::size_t>(p_ - begin_), expected));
}

bool Parser::failKind(std::string_view fieldType) {
  std::string_view found = "value";
  switch (*p_) {
    case '"':
      found = "string";
      break;
    case '{':
      found = "object";
      break;
    case '[':
      found = "array";
      break;
    case 't':
    case 'f':
      found = "boolean";
      break;
    default:
      if (*p_ == '-' || isDigit(*p_)) found = "number";
  }
  std::string m = "cannot read a JSON ";
  m += found;
  m += " at offset " + std::to_string(p_ - begin_) + " into a field of type ";
  m += fieldType;
  return failValue(ErrorKind::kSyntax, std::move(m));
}

bool Parser::readWord(std::string_view word) {
  for (char c : word) {
    if (p_ == end_) return failEof();
    if (*p_ != c) return failChar("a JSON value");
    ++p_;
  }
  return true;
}

bool Parser::takeNull(bool& ok) {
  if (*p_ != 'n') return false;
  ok = readWord("null");
  return true;
}

bool Parser::open() {
  ++p_;
  if (++depth_ > kMaxDepth) return fail(depthExceeded());
  return true;
}

template <bool kDecode>
bool Parser::string(std::string& out) {
  ++p_;  // opening quote
  if constexpr (kDecode) out.clear();
  for (;;) {
    // Copy (or pass) the run of bytes that need no attention in one step.
    const char* start = p_;
    p_ = stringRun<kDecode>(p_, end_);
    if constexpr (kDecode) out.append(start, p_);
    if (p_ == end_) return failEof();
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return failChar("no control character inside a string");
    if (c >= 0x80) {  // only when decoding
      std::size_t n = utf8::SequenceLength(p_, end_);
      if (n == 0) {
        out.append(utf8::kReplacement);
        ++p_;
      } else {
        out.append(p_, n);
        p_ += n;
      }
      continue;
    }
    if (!escape<kDecode>(out)) return false;
  }
}

template <bool kDecode>
bool Parser::escape(std::string& out) {
  ++p_;  // the backslash
  if (p_ == end_) return failEof();
  const char e = *p_++;
  if (e == 'u') return unicodeEscape<kDecode>(out);
  char decoded = 0;
  switch (e) {
    case '"':
    case '\\':
    case '/':
      decoded = e;
      break;
    case 'b':
      decoded = '\b';
      break;
    case 'f':
      decoded = '\f';
      break;
    case 'n':
      decoded = '\n';
      break;
    case 'r':
      decoded = '\r';
      break;
    case 't':
      decoded = '\t';
      break;
    default:
      --p_;
      return failChar("a valid escape after a backslash");
  }
  if constexpr (kDecode) out.push_back(decoded);
  return true;
}

template <bool kDecode>
bool Parser::unicodeEscape(std::string& out) {
  const char* digits = p_;
  // The first byte that is no hex digit is the fault; a cut before it, the end.
  for (int i = 0; i < 4; ++i, ++p_) {
    if (p_ == end_) return failEof();
    if (text::HexValue(*p_) < 0) return failChar("four hexadecimal digits after \\u");
  }
  if constexpr (kDecode) {
    long cp = hex4(digits);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A high surrogate counts only with a low one right after it.
      if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
        long low = hex4(p_ + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p_ += 6;
        } else {
          cp = 0xFFFD;
        }
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    utf8::Append(out, static_cast<char32_t>(cp));
  }
  return true;
}

bool Parser::readText(std::string& out) {
  bool ok = true;
  if (takeNull(ok)) return ok;
  if (*p_ != '"') return failKind("text");
  return string<true>(out) && spend(heapBytes(out));
}

bool Parser::readBool(bool& out) {
  bool ok = true;
  if (takeNull(ok)) return ok;
  if (*p_ == 't') {
    if (!readWord("true")) return false;
    out = true;
    return true;
  }
  if (*p_ == 'f') {
    if (!readWord("false")) return false;
    out = false;
    return true;
  }
  return failKind("boolean");
}

bool Parser::readTime(Time& out) {
  bool ok = true;
  if (takeNull(ok)) return ok;
  if (*p_ != '"') return failKind("time");
  std::string text;
  if (!string<true>(text)) return false;
  Expected<Time> t = Time::Parse(text);
  if (!t) return failValue(t.error().kind, t.error().message);
  out = *t;
  return true;
}

bool Parser::readRaw(RawValue& out) {
  const char* start = p_;
  if (!skipValue()) return false;
  out.bytes.assign(start, p_);
  return spend(heapBytes(out.bytes));
}

template <bool kDecode>
bool Parser::memberName() {
  if (*p_ != '"') return failChar("'\"' to begin a member name");
  if (!string<kDecode>(name_)) return false;
  skipWs();
  if (p_ == end_) return failEof();
  if (*p_ != ':') return failChar("':' after a member name");
  ++p_;
  skipWs();
  if (p_ == end_) return failEof();
  return true;
}

template <bool kDecode>
bool Parser::firstItem(char closer, bool& closed) {
  skipWs();
  if (p_ == end_) return failEof();
  if (*p_ == closer) {
    ++p_;
    closed = true;
    return true;
  }
  return closer != '}' || memberName<kDecode>();
}

template <bool kDecode>
bool Parser::nextItem(char closer, bool& closed) {
  skipWs();
  if (p_ == end_) return failEof();
  if (*p_ == ',') {
    ++p_;
    skipWs();
    if (p_ == end_) return failEof();
    return closer != '}' || memberName<kDecode>();
  }
  if (*p_ == closer) {
    ++p_;
    closed = true;
    return true;
  }
  return failChar(closer == '}' ? "',' or '}' after an object member"
                                : "',' or ']' after an array element");
}

bool Parser::firstMember(bool& end) { return firstItem<true>('}', end); }
bool Parser::nextMember(bool& end) { return nextItem<true>('}', end); }
bool Parser::firstElement(bool& end) { return firstItem<true>(']', end); }
bool Parser::nextElement(bool& end) { return nextItem<true>(']', end); }

template <class Sink>
bool Parser::walk(Sink& sink) {
  constexpr bool kDecode = Sink::kDecode;
  stack_.clear();
  for (;;) {
    if (!spend(sink.taken())) return false;
    switch (*p_) {
      case '{':
      case '[': {
        const char closer = *p_ == '{' ? '}' : ']';
        if (!open()) return false;
        bool closed = false;
        if (!firstItem<kDecode>(closer, closed)) return false;
        sink.container(closer, closed, name_);
        if (closed) {
          close();
          break;
        }
        stack_.push_back(closer);
        continue;
      }
      case '"':
        if (!string<kDecode>(sink.textBuffer())) return false;
        sink.text();
        break;
      case 't':
        if (!readWord("true")) return false;
        sink.boolean(true);
        break;
      case 'f':
        if (!readWord("false")) return false;
        sink.boolean(false);
        break;
      case 'n':
        if (!readWord("null")) return false;
        break;
      default:
        if (*p_ != '-' && !isDigit(*p_)) return failChar("the beginning of a JSON value");
        if constexpr (kDecode) {
          double d = 0;
          if (!readNumber(d)) return false;
          sink.number(d);
        } else {
          bool integral = true;
          if (!scanNumber(integral)) return false;
        }
    }
    // After a complete value: close what ends here, or move to the next item.
    for (;;) {
      if (stack_.empty()) return true;
      bool closed = false;
      if (!nextItem<kDecode>(stack_.back(), closed)) return false;
      if (!closed) {
        sink.next(name_);
        break;
      }
      close();
      stack_.pop_back();
      sink.leave();
    }
  }
}

bool Parser::skipValue() {
  const char* at = p_;
  if (skim()) return true;
  if (failed()) return false;  // the interrupt ended the read
  p_ = at;
  Skip skip;
  return walk(skip);
}

bool Parser::readObject(Object& out) {
  bool ok = true;
  if (takeNull(ok)) {
    out.members.reset();
    return ok;
  }
  if (*p_ != '{') return failKind("object");
  Value root;
  Build build(root);
  if (!walk(build)) return false;
  out.members = std::move(root.asMap());
  return true;
}

Error depthExceeded() {
  return Error{"exceeded max depth of " + std::to_string(kMaxDepth) + " nested values",
               ErrorKind::kLimit};
}

Expected<void> CheckSyntax(std::string_view text, const ReadLimits* limits) {
  Parser p(text, limits);  // only the interrupt applies: nothing is made
  p.skipWs();
  if (p.atEnd()) return std::unexpected(endOfInput());
  if (!p.skipValue()) return std::unexpected(p.error());
  p.skipWs();
  if (!p.atEnd()) {
    p.failChar("end of input after the value");
    return std::unexpected(p.error());
  }
  return {};
}

bool FoldName(std::string_view name, std::string& folded) {
  folded.clear();
  for (std::size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      folded.push_back(text::AsciiLower(static_cast<char>(c)));
      ++i;
    } else if (name.compare(i, 2, "\xC5\xBF") == 0) {  // U+017F LATIN SMALL LETTER LONG S
      folded.push_back('s');
      i += 2;
    } else if (name.compare(i, 3, "\xE2\x84\xAA") == 0) {  // U+212A KELVIN SIGN
      folded.push_back('k');
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace detail

}  // namespace wire
