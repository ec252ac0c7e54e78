#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "service/net/egress/address.h"
#include "service/net/egress/policy.h"
#include "wire/error.h"

namespace service::net::egress {

// A host resolved once and checked: connections go to `address` only.
struct Pinned {
  std::string host;  // as named (no brackets)
  Address address;
  std::uint16_t port = 0;
  std::vector<std::string> candidates;  // every address the name had, in order
};

// Resolves `host` through `resolver` (A first, then AAAA; an IP literal is
// taken as it is) and picks the first address the policy allows. Fails with
// kRefusedPrefix + "HOST resolves to ADDR (RANGE)" (kind kRefused) when
// every address is refused, or with a DNS message when the name has no
// address. Any thread.
wire::Expected<Pinned> ResolvePinned(const dns::Resolver& resolver, std::string_view host,
                                     std::uint16_t port, const Policy& policy, std::size_t hop = 0);

}  // namespace service::net::egress
