#include "service/net/egress/pin.h"

#include <optional>

namespace service::net::egress {

wire::Expected<void> Policy::Admit(const Address& address, std::size_t hop) const {
  const auto range = RefusedRange(address);
  if (!range) return {};
  if (allowForTest ? allowForTest(address, hop) : allowPrivate) return {};
  return wire::Fail(wire::ErrorKind::kRefused, *range);
}

wire::Expected<Address> Policy::AdmitText(std::string_view text, std::size_t hop) const {
  const auto address = Address::Parse(text);
  if (!address) {
    return wire::Fail(wire::ErrorKind::kInvalidInput, std::string(text) + " is not an IP address");
  }
  if (auto admitted = Admit(*address, hop); !admitted) {
    return wire::Fail(wire::ErrorKind::kRefused,
                      std::string(text) + " is in the " + admitted.error().message + " range");
  }
  return *address;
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
    if (chosen) continue;
    if (auto admitted = policy.Admit(a, hop)) {
      p.address = a;
      chosen = true;
    } else if (firstRefusal.empty()) {
      firstWhy = admitted.error().message;
      firstRefusal = a.text() + " (" + firstWhy + ")";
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
