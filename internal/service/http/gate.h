#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/config.h"
#include "service/http/api.h"
#include "service/http/request.h"

namespace service::http {

// The checks every request passes before it reaches a handler, in this
// order: one Host header (400) naming one of the service's own names (421),
// so a page on another site cannot reach the service through DNS
// rebinding; no Origin of another site (403); the bearer token (401); and
// for a POST a JSON body (415), uncompressed (415). Immutable; any thread.
class Gate {
 public:
  explicit Gate(const Config& config);

  // The refusal for `request`, or nullopt when it may go on.
  std::optional<Reply> Check(const Request& request) const;

  // Whether `host` (a Host header: NAME, NAME:PORT, [V6] or [V6]:PORT)
  // names this service.
  bool OwnHost(std::string_view host) const;

 private:
  std::vector<std::string> names_;  // lower case; IPv6 in brackets
  std::string token_;
};

}  // namespace service::http
