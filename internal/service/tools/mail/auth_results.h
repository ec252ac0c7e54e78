#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/tools/net_names.h"

namespace service::tools {

// One method's result in an Authentication-Results field (RFC 8601):
// "dkim=pass header.d=example.com".
struct AuthResult {
  std::string method;  // "spf", "dkim", "dmarc", "arc", ...
  std::string result;  // "pass", "fail", "softfail", "none", ...
  std::string reason;
  std::vector<std::pair<std::string, std::string>> properties;  // "header.d" -> "example.com"
};

struct AuthResults {
  std::string authservId;  // the host that recorded the results
  std::vector<AuthResult> results;
};

// Reads the value of one Authentication-Results (or ARC-Authentication-
// Results, after its "i=N;") field. Pure computation; any thread.
AuthResults ParseAuthResults(std::string_view value);

}  // namespace service::tools
