#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client::detail {

// The base URL of an endpoint already trimmed: the scheme in lower case,
// "://", user information, host and port as typed, the path as typed with
// the characters a URL may not hold percent-escaped, the query and the
// fragment, then every trailing "/" removed. Nothing when the text is not a
// URL, its scheme is not http or https, or its host is empty. Any thread.
std::optional<std::string> NormalizeEndpoint(std::string_view trimmed);

}  // namespace client::detail
