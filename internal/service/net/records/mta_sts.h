#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service::net::records {

// An MTA-STS policy file (RFC 8461 3.2).
struct StsPolicy {
  std::string version;          // "STSv1"
  std::string mode;             // "enforce", "testing", "none"
  std::vector<std::string> mx;  // host patterns, "*.example.net" allowed
  std::int64_t maxAge = -1;     // seconds; -1 when missing or malformed
  std::vector<std::string> errors;
};

// Reads "key: value" lines (CRLF or LF). Errors: a version other than STSv1,
// a missing or unknown mode, a missing or malformed max_age, no mx line
// while the mode is not none.
StsPolicy ParseStsPolicy(std::string_view text);

// Whether the MX host `host` matches the policy pattern (RFC 8461 4.1: a
// leading "*." matches exactly one label). Case-insensitive.
bool StsMxMatches(std::string_view pattern, std::string_view host);

}  // namespace service::net::records
