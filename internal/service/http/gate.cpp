#include "service/http/gate.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>

#include "service/auth/bearer.h"
#include "text/ascii_case.h"

namespace service::http {
namespace {

// A TCP port: decimal digits only, at most 65535.
bool portNumber(std::string_view s) {
  unsigned value = 0;
  const char* const end = s.data() + s.size();
  const auto [stop, ec] = std::from_chars(s.data(), end, value);
  return !s.empty() && ec == std::errc() && stop == end && value <= 65535;
}

// The name part of NAME[:PORT] or [V6][:PORT], or nullopt when the port is
// not a port number.
std::optional<std::string_view> hostName(std::string_view host) {
  std::size_t end = host.size();
  if (host.starts_with('[')) {
    end = host.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    ++end;
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    end = colon;
  }
  if (end < host.size() && (host[end] != ':' || !portNumber(host.substr(end + 1)))) {
    return std::nullopt;
  }
  return host.substr(0, end);
}

// "application/json", in any case, with or without parameters.
bool jsonMediaType(std::string_view type) {
  constexpr std::string_view kJson = "application/json";
  if (type.size() < kJson.size() || text::AsciiLower(type.substr(0, kJson.size())) != kJson)
    return false;
  const std::string_view rest = type.substr(kJson.size());
  const std::size_t at = rest.find_first_not_of(" \t");
  return at == std::string_view::npos || rest[at] == ';';
}

}  // namespace

Gate::Gate(const Config& config) : token_(config.token) {
  const bool v6 = config.host.find(':') != std::string::npos;
  names_.push_back(text::AsciiLower(v6 ? "[" + config.host + "]" : config.host));
  for (const char* name : {"localhost", "127.0.0.1", "[::1]"}) names_.emplace_back(name);
  for (const std::string& name : config.allowHosts) names_.push_back(text::AsciiLower(name));
}

bool Gate::OwnHost(std::string_view host) const {
  const auto name = hostName(host);
  if (!name || name->empty()) return false;
  return std::find(names_.begin(), names_.end(), text::AsciiLower(*name)) != names_.end();
}

std::optional<Reply> Gate::Check(const Request& r) const {
  if (r.hostCount != 1) {
    return ErrorReply(400, r.hostCount == 0 ? "the request has no Host header"
                                            : "the request has more than one Host header");
  }
  if (!OwnHost(r.host)) {
    return ErrorReply(421, "this service does not answer for the host \"" + r.host +
                               "\" (start it with --allow-host NAME to accept another name)");
  }
  if (r.origin) {
    // An origin is scheme://host[:port]; "null" and anything else are
    // another site's.
    const std::string& o = *r.origin;
    const std::size_t sep = o.find("://");
    const std::string scheme = sep == std::string::npos ? "" : text::AsciiLower(o.substr(0, sep));
    if ((scheme != "http" && scheme != "https") || !OwnHost(o.substr(sep + 3))) {
      return ErrorReply(403, "requests from the web origin \"" + o + "\" are not accepted");
    }
  }
  if (!token_.empty()) {
    const bool ok = r.authorizationCount == 1 && auth::Authorized(*r.authorization, token_);
    if (!ok) return ErrorReply(401, "missing or wrong bearer token");
  }
  if (r.method == "POST") {
    if (!r.contentType || !jsonMediaType(*r.contentType)) {
      return ErrorReply(415, "a POST body must be JSON (Content-Type: application/json)");
    }
    if (r.contentEncoding && text::AsciiLower(*r.contentEncoding) != "identity") {
      return ErrorReply(415, "compressed request bodies are not accepted (Content-Encoding: " +
                                 *r.contentEncoding + ")");
    }
  }
  return std::nullopt;
}

}  // namespace service::http
