#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/tools/net_names.h"

namespace service::tools {

// A date of a message header (RFC 5322 3.3, with the obsolete forms of 4.3:
// no day of the week, two-digit years, zone names such as GMT or EST),
// as seconds since 1970 in UTC. nullopt for text that is no such date.
// Pure computation; any thread.
std::optional<std::int64_t> ParseMailDate(std::string_view text);

// "2024-12-03T10:15:30Z".
std::string Iso8601(std::int64_t seconds);

}  // namespace service::tools
