#pragma once

#include <string_view>
#include <tuple>
#include <type_traits>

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
//     static constexpr auto list = std::tuple{member("id", &catalog::Tool::ID), ...};
//   };
template <class R>
struct Members;

template <class R>
concept Record = requires {
  Members<R>::list;
};

}  // namespace wire
