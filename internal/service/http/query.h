#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::http {

// `s` with its percent escapes decoded (a "+" stays a "+"); nullopt for a
// malformed escape. Any thread.
std::optional<std::string> PercentDecoded(std::string_view s);

// A query ("a=1&b=x%20y", without the "?") as its parameters in order, each
// name and value percent-decoded; a parameter without "=" has an empty value
// and empty parameters are skipped. nullopt for a malformed escape. Any
// thread.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query);

}  // namespace service::http
