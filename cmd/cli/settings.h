#pragma once

#include <optional>
#include <string>

#include "wire/error.h"

namespace cli {

// The endpoint: `given` (--endpoint), else the first of VELMORA_API_URL and
// API_URL that is set and not empty, else http://127.0.0.1:8081. Unchecked:
// client::New judges it. Main thread (reads the environment).
std::string ResolveEndpoint(const std::optional<std::string>& given);

// The bearer token: from `tokenFile` when given ("-" reads standard input to
// its end), else the first of VELMORA_API_TOKEN and API_TOKEN that is set and
// not empty, else empty (no token). Line breaks at the end of a file are not
// part of the token; nothing else is trimmed. Fails with
// "--token-file FILE: <reason>" when the file cannot be read. Main thread.
wire::Expected<std::string> ResolveToken(const std::optional<std::string>& tokenFile);

}  // namespace cli
