#pragma once

#include <cstddef>
#include <string_view>

#include "wire/error.h"

namespace service::http {

// How deep and how wide a request body may be: a JSON body past either is
// refused before the reader builds any of it.
inline constexpr std::size_t kMaxBodyDepth = 64;
inline constexpr std::size_t kMaxBodyValues = 10'000;

// Scans `body` (JSON, or anything the reader then refuses) without
// allocating: fails (kLimit, a sentence naming the limit) when objects and
// lists nest deeper than kMaxBodyDepth or hold more than kMaxBodyValues
// members and elements in all.
wire::Expected<void> CheckBodyShape(std::string_view body);

}  // namespace service::http
