#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace wire {

// Whether a writer leaves a member out when it holds the empty value of its
// type (empty text, 0, false, nothing, an empty list).
enum class Omit { kNever, kWhenEmpty };

// One row of a record's member table: the JSON member name, the field it
// fills, and the writer's rule for empty values. Reading and writing both use
// the table; no record has hand-written parsing or writing code.
template <class R, class F>
struct Member {
  using Record = R;
  using Field = F;
  std::string_view name;
  F R::*field;
  Omit omit = Omit::kNever;
};

template <class R, class F>
constexpr Member<R, F> member(std::string_view name, F R::*field, Omit omit = Omit::kNever) {
  return Member<R, F>{name, field, omit};
}

// Specialised once per record type, next to the record:
//   template <> struct Members<catalog::Tool> {
//     static constexpr auto kList = std::tuple{member("id", &catalog::Tool::ID), ...};
//   };
template <class R>
struct Members;

template <class R>
concept Record = requires {
  Members<R>::kList;
};

namespace detail {

template <Record R>
inline constexpr std::size_t kMemberCount =
    std::tuple_size_v<std::remove_cvref_t<decltype(Members<R>::kList)>>;

// The JSON names of a record's table, in table order.
template <Record R>
constexpr auto memberNames() {
  return std::apply(
      [](const auto&... m) { return std::array<std::string_view, sizeof...(m)>{m.name...}; },
      Members<R>::kList);
}

// The table row whose name equals `name`, or kMemberCount<R>.
template <Record R>
std::size_t findMember(std::string_view name) {
  static constexpr auto kNames = memberNames<R>();
  std::size_t index = 0;
  while (index < kNames.size() && kNames[index] != name) ++index;
  return index;
}

// Calls `fn` with the field that row `index` of the record's table fills and
// gives what `fn` gives; false for an index past the table.
template <Record R, class Fn>
bool visitField(R& record, std::size_t index, Fn&& fn) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    (void)((I == index ? (ok = fn(record.*(std::get<I>(Members<R>::kList).field)), true) : false) ||
           ...);
    return ok;
  }
  (std::make_index_sequence<kMemberCount<R>>{});
}

}  // namespace detail

}  // namespace wire
