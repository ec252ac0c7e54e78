#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/tools/net_names.h"

namespace service::tools {

// Seconds since 1970-01-01 UTC of a date as registries and policy files
// write it: RFC 3339 ("2026-01-02T03:04:05Z", "...+01:00", fractions),
// "2026-01-02 03:04:05", "2026-01-02", "2026.01.02", "2026/01/02" and
// "02-Jan-2026". Leading and trailing spaces are ignored; nullopt for
// anything else.
std::optional<std::int64_t> ParseDate(std::string_view text);

// The same for RFC 3339 alone, strictly (a date-time with its zone and
// nothing after it), as files bound to it must write it.
std::optional<std::int64_t> ParseRfc3339(std::string_view text);

// RFC 3339 in UTC ("2026-01-02T03:04:05Z").
std::string FormatDate(std::int64_t unixSeconds);

// Now, in seconds since 1970 UTC.
std::int64_t NowSeconds();

}  // namespace service::tools
