#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client::detail {

// `text` without the Unicode white space (White_Space property, UTF-8) at
// both ends. Bytes that are not valid UTF-8 are not white space. Any thread.
std::string_view TrimSpace(std::string_view text);

// The base URL of an endpoint already trimmed: the scheme in lower case,
// "://", user information, host and port as typed, the path as typed with
// the characters a URL may not hold percent-escaped, the query and the
// fragment, then every trailing "/" removed. Nothing when the text is not a
// URL, its scheme is not http or https, or its host is empty. Any thread.
std::optional<std::string> NormalizeEndpoint(std::string_view trimmed);

}  // namespace client::detail
