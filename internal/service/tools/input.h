#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "wire/error.h"

namespace service::net {

// A domain name as the tools take it: trimmed, lower case, no final dot,
// 1 to 253 octets, labels of 1 to 63 letters, digits, hyphens and
// underscores; an IDN ("bücher.example") becomes its A-labels
// ("xn--bcher-kva.example") as a report's name does. Fails with a message
// saying what is wrong (kInvalidInput: a 400).
wire::Expected<std::string> ReadDomain(std::string_view input);

// "host", "host:port", "[v6]:port" or a URL "https://host[:port]/...":
// the host and the port (default `defaultPort`). Fails on an empty host or
// a bad port (kInvalidInput).
struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};
wire::Expected<HostPort> ReadHostPort(std::string_view input, std::uint16_t defaultPort);

// The scheme (lower case) of a URI that names no host, as
// "javascript:alert(1)", "data:text/html,..." or "mailto:a@b.example" do;
// nullopt for a host, "host:port", an IPv6 address or a URL with "//".
std::optional<std::string> HostlessScheme(std::string_view input);
// The sentence that refuses such a URI where a host is expected.
std::string NoHostIn(std::string_view scheme);

}  // namespace service::net
