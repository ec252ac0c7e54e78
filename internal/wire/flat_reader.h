#pragma once

// The flat path of read payload: small flat objects of texts, 64-bit
// integers and points in time, such as the event stream's records, read with
// member names compared in place and values taken straight from the text.
// It never makes an error of its own: anything it does not take (nested
// values, escapes, bytes that are not plain UTF-8, numbers with a fraction,
// any fault) makes it give up, and the general reader reads the whole text
// again from the start. Fields the flat path filled before it gave up are
// filled again by the general reader in the same order, so the outcome,
// target and error alike, is the general reader's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "text/ascii_case.h"
#include "wire/record.h"
#include "wire/scan.h"
#include "wire/time.h"

namespace wire::detail {

// A cursor for the flat path. Each step returns false when the text holds
// something the flat path leaves to the general reader.
class FlatCursor {
 public:
  explicit FlatCursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  // White space and '{'; `end` when '}' follows at once.
  bool open(bool& end);
  // `"name"`, white space, ':' and white space, with a name of plain ASCII
  // without escapes; the cursor then stands on the value.
  bool name(std::string_view& out);
  // After a member's value: ',' and the next name's quote, or '}' (`end`).
  bool next(bool& end);
  // After the closing brace: nothing but white space.
  bool finish();

  bool at(char c) const { return *p_ == c; }
  bool word(std::string_view w);
  // A string without escapes or control characters, in valid UTF-8: its
  // bytes without the quotes.
  bool text(std::string_view& out);
  // A number of an optional minus sign and digits within 64 bits.
  bool integer(std::int64_t& out);
  // A string, a word or an integer, for a member no field takes.
  bool skipScalar();

 private:
  void skipWs() { p_ = skipWhiteSpace(p_, end_); }

  const char* p_;
  const char* end_;
};

// Whether `name` equals the table name `table` once its ASCII capitals are
// lowered: the case folding of a name without other letters.
inline bool foldedEquals(std::string_view name, std::string_view table) {
  if (name.size() != table.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (text::AsciiLower(name[i]) != table[i]) return false;
  }
  return true;
}

inline bool flatField(FlatCursor& c, std::string& f) {
  if (c.at('n')) return c.word("null");
  std::string_view s;
  if (!c.text(s)) return false;
  f.assign(s);
  return true;
}

inline bool flatField(FlatCursor& c, std::int64_t& f) {
  if (c.at('n')) return c.word("null");
  return c.integer(f);
}

inline bool flatField(FlatCursor& c, Time& f) {
  if (c.at('n')) return c.word("null");
  std::string_view s;
  if (!c.text(s)) return false;
  Expected<Time> t = Time::Parse(s);
  if (!t) return false;
  f = *t;
  return true;
}

template <class F>
inline constexpr bool kFlatField =
    std::is_same_v<F, std::string> || std::is_same_v<F, std::int64_t> || std::is_same_v<F, Time>;

template <class List>
struct FlatTable;

template <class... M>
struct FlatTable<std::tuple<M...>> {
  static constexpr bool kFlat = (kFlatField<typename M::Field> && ...);
};

// Whether `T` is a record whose every field is one the flat path reads.
template <class T>
constexpr bool isFlatRecord() {
  if constexpr (Record<T>) {
    return FlatTable<std::remove_cvref_t<decltype(Members<T>::kList)>>::kFlat;
  } else {
    return false;
  }
}

template <std::size_t N>
constexpr bool uniqueNames(const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}

// Reads `text` into `record` when the flat path takes all of it; false when
// the caller must read the text with the general reader instead.
template <Record R>
bool ReadFlat(std::string_view text, R& record) {
  static_assert(isFlatRecord<R>());
  constexpr std::size_t kCount = kMemberCount<R>;
  static constexpr auto kNames = memberNames<R>();
  static_assert(uniqueNames(kNames));
  FlatCursor c(text);
  bool end = false;
  if (!c.open(end)) return false;
  std::size_t expected = 0;  // writers send the members in table order
  while (!end) {
    std::string_view name;
    if (!c.name(name)) return false;
    // The exact name first, then the folded one, as the general reader does.
    // Table names are unique, so the expected row is the one findMember gives.
    std::size_t index =
        expected < kCount && kNames[expected] == name ? expected : findMember<R>(name);
    if (index == kCount) {
      index = 0;
      while (index < kCount && !foldedEquals(name, kNames[index])) ++index;
    }
    const bool taken =
        index == kCount
            ? c.skipScalar()
            : visitField(record, index, [&c](auto& field) { return flatField(c, field); });
    if (!taken) return false;
    expected = index + 1;
    if (!c.next(end)) return false;
  }
  return c.finish();
}

}  // namespace wire::detail
