#include "service/net/egress/pin.h"

#include <optional>

namespace service::net::egress {

bool Policy::Allows(const Address& address, std::size_t hop, std::string* why) const {
  const auto range = RefusedRange(address);
  if (!range) return true;
  if (why) *why = *range;
  if (allowForTest) return allowForTest(address, hop);
  return allowPrivate;
}

wire::Expected<Pinned> ResolvePinned(const dns::Resolver& resolver, std::string_view host,
                                     std::uint16_t port, const Policy& policy, std::size_t hop) {
  Pinned p;
  p.host = std::string(host);
  if (p.host.size() >= 2 && p.host.front() == '[' && p.host.back() == ']') {
    p.host = p.host.substr(1, p.host.size() - 2);
  }
  p.port = port;
  std::vector<Address> addrs;
  const auto literal = Address::Parse(p.host);
  if (literal) {
    addrs.push_back(*literal);
  } else {
    std::optional<wire::Error> lastError;
    for (const char* type : {"A", "AAAA"}) {
      auto ans = resolver.Query(p.host, type);
      if (!ans) {
        lastError = ans.error();
        continue;
      }
      // A recursive answer carries the CNAME chain first; the addresses are
      // the records of the asked type, whoever owns them.
      for (const dns::Record& r : ans->OfType(type)) {
        if (r.data.empty()) continue;
        if (auto a = Address::Parse(r.data[0])) addrs.push_back(*a);
      }
    }
    if (addrs.empty()) {
      if (lastError) return std::unexpected(*lastError);
      return wire::Fail(p.host + " has no IPv4 or IPv6 address");
    }
  }
  std::string firstRefusal, firstWhy;
  bool chosen = false;
  for (const Address& a : addrs) {
    p.candidates.push_back(a.text());
    std::string why;
    if (!chosen && policy.Allows(a, hop, &why)) {
      p.address = a;
      chosen = true;
    } else if (!chosen && firstRefusal.empty()) {
      firstRefusal = a.text() + " (" + why + ")";
      firstWhy = why;
    }
  }
  if (!chosen) {
    if (literal) {
      return wire::Fail(wire::ErrorKind::kRefused,
                        std::string(kRefusedPrefix) + p.host + " is in the " + firstWhy +
                            " range, which outbound connections may not reach");
    }
    return wire::Fail(wire::ErrorKind::kRefused, std::string(kRefusedPrefix) + p.host +
                                                     " resolves to " + firstRefusal +
                                                     ", which outbound connections may not reach");
  }
  return p;
}

}  // namespace service::net::egress
