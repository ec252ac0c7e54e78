#pragma once

// Template part of the reader: maps JSON objects onto records through their
// member tables. The byte-level work lives in the non-template Parser
// (reader.cpp), which never recurses per nesting level; only records recurse,
// and their nesting is fixed by the record types.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "wire/error.h"
#include "wire/flat_reader.h"
#include "wire/object.h"
#include "wire/raw_value.h"
#include "wire/record.h"
#include "wire/scan.h"
#include "wire/time.h"
#include "wire/token_index.h"

namespace wire::detail {

// A cursor over one complete JSON text. Every reading call expects the cursor
// on the first byte of a value (white space skipped), returns false on
// failure and keeps the first failure.
class Parser {
 public:
  explicit Parser(std::string_view text, const ReadLimits* limits = nullptr);

  const Error& error() const { return error_; }

  void skipWs() { p_ = skipWhiteSpace(p_, end_); }
  bool atEnd() const { return p_ == end_; }
  char peek() const { return *p_; }

  // Records a failure; the first one wins. Always returns false.
  bool fail(Error error);
  bool fail(ErrorKind kind, std::string message) { return fail(Error{std::move(message), kind}); }
  bool failEof();                             // "unexpected EOF"
  bool failChar(std::string_view expected);   // unexpected byte at the cursor
  bool failKind(std::string_view fieldType);  // a value of the wrong kind
  // Well-formed JSON that the field cannot take.
  bool failValue(ErrorKind kind, std::string message);
  // Whether the failure concerns a value's meaning rather than the syntax.
  bool failedOnValue() const { return onValue_; }

  // Counts a value made that takes `bytes` of memory against the limits,
  // and asks the interrupt when it is due. False once the read must stop.
  bool spend(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ > maxBytes_ || p_ > checkAt_ || --valuesToCheck_ == 0) [[unlikely]] {
      return limitsDue();
    }
    return true;
  }
  // From the first byte of an element of a list: how many elements the list
  // holds from there on, counting no further than `most`, the cursor left
  // where it is. Nothing when the text has a fault on the way (the read
  // meets it later) or the interrupt ended the read (failed() then).
  std::optional<std::size_t> countElements(std::size_t most);
  bool failed() const { return !error_.message.empty(); }
  // The most elements the list just opened may hold.
  std::size_t listLimit() const {
    return depth_ == 2 && maxOuterList_ < maxList_ ? maxOuterList_ : maxList_;
  }
  bool failListTooLong(std::size_t limit);

  // Handles null for fields it leaves alone: returns true (and consumes the
  // word) when the value is null.
  bool takeNull(bool& ok);

  bool readText(std::string& out);  // string or null
  bool readInt(std::int64_t& out, std::int64_t lo, std::int64_t hi);
  bool readBool(bool& out);
  bool readTime(Time& out);
  bool readRaw(RawValue& out);
  bool readObject(Object& out);  // object or null
  bool skipValue();

  // Record objects and lists: '{' / '[' at the cursor, depth checked.
  bool open();
  void close() { --depth_; }
  // After '{': reads `"name"` and the colon; the name lands in name().
  // Returns false on failure; sets `end` when the object closes instead.
  bool firstMember(bool& end);
  bool nextMember(bool& end);
  // After '[': positions on the first element or consumes ']'.
  bool firstElement(bool& end);
  bool nextElement(bool& end);
  const std::string& name() const { return name_; }

 private:
  // The scanning steps below serve both the readers that keep what they read
  // (kDecode) and those that only validate (skipped members, raw values).
  template <bool kDecode>
  bool string(std::string& out);  // '"' at the cursor; decodes escapes when kDecode
  // A backslash at the cursor: one escape, appended to `out` when kDecode.
  template <bool kDecode>
  bool escape(std::string& out);
  template <bool kDecode>
  bool unicodeEscape(std::string& out);  // the four hex digits after "\\u"
  template <bool kDecode>
  bool memberName();  // `"name"`, the colon and white space
  // Right after an opening bracket: consumes the closer (setting `closed`)
  // or, in an object, reads the first member name.
  template <bool kDecode>
  bool firstItem(char closer, bool& closed);
  // After an item of a container: consumes the closer (setting `closed`) or
  // a comma, then, in an object, the next member name.
  template <bool kDecode>
  bool nextItem(char closer, bool& closed);
  // Walks one value with an explicit stack of open containers, so nesting
  // never recurses; hands what it finds to `sink` (see reader.cpp).
  template <class Sink>
  bool walk(Sink& sink);
  // The quick pass of skipValue() (parser_skim.cpp): true with the cursor
  // past a valid value; false, with nothing reported, on anything it leaves
  // to walk(); false and failed() when the interrupt ended the read.
  bool skim();
  bool skimTokens(IndexTokens index);  // over the index of token starts
  bool skimBytes();                    // byte by byte
  bool scanNumber(bool& integral);     // validates the JSON number grammar
  bool readWord(std::string_view word);
  bool readNumber(double& out);
  bool limitsDue();   // past the budget, or time to ask the interrupt
  bool checkpoint();  // asks the interrupt; sets when it is due next

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::string name_;
  Error error_;
  bool onValue_ = false;
  std::vector<char> stack_;  // closers of the containers walk() has open
  // The limits of this read (ReadLimits), and what it has spent of them.
  std::size_t maxList_ = ReadLimits::kUnbounded;
  std::size_t maxOuterList_ = ReadLimits::kUnbounded;
  std::size_t maxBytes_ = ReadLimits::kUnbounded;
  const std::function<Expected<void>()>* interrupt_ = nullptr;
  bool interrupted_ = false;  // the interrupt's error ended the read
  std::size_t spent_ = 0;
  std::size_t valuesToCheck_ = ReadLimits::kUnbounded;  // values until the next question
  const char* checkAt_;  // the next question is due once the cursor passes it
};

// Writes the simple case folding of `name` into `folded`; false when the name
// cannot equal any table name. Table names are ASCII lower snake case, so only
// ASCII and the two non-ASCII letters that fold to ASCII (U+017F, U+212A) can
// match.
bool FoldName(std::string_view name, std::string& folded);

inline bool readField(Parser& p, std::string& f) { return p.readText(f); }
inline bool readField(Parser& p, std::int64_t& f) {
  return p.readInt(f, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max());
}
inline bool readField(Parser& p, std::int32_t& f) {
  std::int64_t v = f;
  if (!p.readInt(v, std::numeric_limits<std::int32_t>::min(),
                 std::numeric_limits<std::int32_t>::max())) {
    return false;
  }
  f = static_cast<std::int32_t>(v);
  return true;
}
inline bool readField(Parser& p, bool& f) { return p.readBool(f); }
inline bool readField(Parser& p, Time& f) { return p.readTime(f); }
inline bool readField(Parser& p, RawValue& f) { return p.readRaw(f); }
inline bool readField(Parser& p, Object& f) { return p.readObject(f); }

template <Record R>
bool readField(Parser& p, R& record);

template <class X>
bool readField(Parser& p, std::optional<X>& f) {
  bool ok = true;
  if (p.takeNull(ok)) {
    f.reset();
    return ok;
  }
  if (!f) f.emplace();
  return readField(p, *f);
}

template <class X>
bool readField(Parser& p, std::vector<X>& f) {
  bool ok = true;
  if (p.takeNull(ok)) {
    f.clear();
    return ok;
  }
  if (p.peek() != '[') return p.failKind("list");
  if (!p.open()) return false;
  f.clear();
  const std::size_t limit = p.listLimit();
  bool end = false;
  if (!p.firstElement(end)) return false;
  while (!end) {
    if (f.size() == limit) return p.failListTooLong(limit);
    if (f.size() == kCountAheadFrom) {
      const std::optional<std::size_t> rest = p.countElements(limit - f.size() + 1);
      if (p.failed()) return false;
      if (rest && f.size() + *rest > limit) return p.failListTooLong(limit);
      if (rest && f.size() + *rest > f.capacity()) {
        if (!p.spend((f.size() + *rest - f.capacity()) * sizeof(X))) return false;
        f.reserve(f.size() + *rest);
      }
    }
    const std::size_t room = f.capacity();
    X& item = f.emplace_back();
    // The list's memory grows by its capacity, not by one element.
    if (!p.spend((f.capacity() - room) * sizeof(X))) return false;
    if (!readField(p, item)) return false;
    if (!p.nextElement(end)) return false;
  }
  p.close();
  return true;
}

template <Record R>
bool readField(Parser& p, R& record) {
  bool ok = true;
  if (p.takeNull(ok)) return ok;
  if (p.peek() != '{') return p.failKind("object");
  if (!p.open()) return false;
  constexpr std::size_t kCount = kMemberCount<R>;
  std::string folded;
  bool end = false;
  if (!p.firstMember(end)) return false;
  while (!end) {
    if (!p.spend(0)) return false;  // many small members are input too
    std::size_t index = findMember<R>(p.name());
    if (index == kCount && FoldName(p.name(), folded)) index = findMember<R>(folded);
    if (index == kCount) {
      if (!p.skipValue()) return false;
    } else if (!visitField(record, index, [&p](auto& field) { return readField(p, field); })) {
      return false;
    }
    if (!p.nextMember(end)) return false;
  }
  p.close();
  return true;
}

// The failures whose messages are fixed: no value at all, a cut inside the
// value, and nesting beyond kMaxDepth.
inline Error endOfInput() { return Error{"EOF", ErrorKind::kEndOfInput}; }
inline Error truncated() { return Error{"unexpected EOF", ErrorKind::kTruncated}; }
Error depthExceeded();
// "invalid character 'x' at offset N: expected ...", for a byte a reader
// does not take.
std::string invalidCharacter(char c, std::size_t offset, std::string_view expected);

// Validates the syntax of a whole text; gives its first syntax fault (or
// the interrupt's error).
Expected<void> CheckSyntax(std::string_view text, const ReadLimits* limits = nullptr);

// The general reader: reads one whole text into `target`, demanding nothing
// but white space after the value. A syntax fault anywhere in the text (a cut included) is
// reported ahead of a value the target cannot take.
template <class T>
Expected<void> ReadText(std::string_view text, T& target, const ReadLimits* limits = nullptr) {
  Parser p(text, limits);
  p.skipWs();
  if (p.atEnd()) return std::unexpected(endOfInput());
  bool ok = true;
  if (p.takeNull(ok)) {
    if (!ok) return std::unexpected(p.error());
  } else if (!readField(p, target)) {
    if (p.failedOnValue()) {
      if (auto syntax = CheckSyntax(text, limits); !syntax) return syntax;
    }
    return std::unexpected(p.error());
  }
  p.skipWs();
  if (!p.atEnd()) {
    p.failChar("end of input after the value");
    return std::unexpected(p.error());
  }
  return {};
}

}  // namespace wire::detail

namespace wire {

template <class T>
Expected<void> ReadPayload(std::string_view text, T& target) {
  static_assert(Record<T> || std::is_same_v<T, Object>,
                "ReadPayload reads records with a member table and free-form objects");
  // Small flat records (event payloads) try the flat path first; whatever it
  // leaves, the general reader reads from the start.
  if constexpr (detail::isFlatRecord<T>()) {
    if (detail::ReadFlat(text, target)) return {};
  }
  return detail::ReadText(text, target);
}

template <class T>
Expected<void> ReadPayload(std::string_view text, T& target, const ReadLimits& limits) {
  static_assert(Record<T> || std::is_same_v<T, Object>,
                "ReadPayload reads records with a member table and free-form objects");
  // The flat path makes no list and keeps its texts within the input.
  if constexpr (detail::isFlatRecord<T>()) {
    if (detail::ReadFlat(text, target)) return {};
  }
  return detail::ReadText(text, target, &limits);
}

}  // namespace wire
