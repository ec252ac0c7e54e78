#pragma once

#include <string>
#include <tuple>
#include <type_traits>

#include "wire/record.h"

namespace client::detail {

// Gives every field of `record`'s member table its empty value, as a freshly
// made record holds it, while its texts keep their storage: a record read
// again and again (one per event line) then allocates only when a text
// outgrows every earlier one. Any thread; not for a record shared with one.
template <wire::Record R>
void ClearFields(R& record) {
  std::apply(
      [&record](const auto&... m) {
        const auto clear = [](auto& field) {
          using F = std::remove_reference_t<decltype(field)>;
          if constexpr (std::is_same_v<F, std::string>) {
            field.clear();
          } else {
            field = F{};
          }
        };
        (clear(record.*(m.field)), ...);
      },
      wire::Members<R>::kList);
}

}  // namespace client::detail
