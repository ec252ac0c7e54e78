#pragma once

// What the client programs (the desktop and the command line) read from
// their environment: each setting's variables in the order they count (a
// variable set to the empty text counts as unset), and the endpoint used
// when none is set.

#include <array>
#include <string_view>

namespace protocol::environment {

inline constexpr std::array<std::string_view, 2> kEndpointVariables{"VELMORA_API_URL", "API_URL"};
inline constexpr std::array<std::string_view, 2> kTokenVariables{"VELMORA_API_TOKEN", "API_TOKEN"};
inline constexpr std::string_view kDefaultEndpoint = "http://127.0.0.1:8081";

}  // namespace protocol::environment
