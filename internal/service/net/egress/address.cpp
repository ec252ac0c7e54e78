#include "service/net/egress/address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "service/net/egress/host_addresses.h"

namespace service::net::egress {
namespace {

struct V4Range {
  std::uint8_t a, b;
  int bits;
  const char* name;
};

// 0.0.0.0/8 is "this network": Linux connects 0.0.0.0 to the local host.
constexpr V4Range kV4[] = {
    {0, 0, 8, "unspecified"},  {10, 0, 8, "private"},        {100, 64, 10, "shared"},
    {127, 0, 8, "loopback"},   {169, 254, 16, "link-local"}, {172, 16, 12, "private"},
    {192, 168, 16, "private"},
};

constexpr std::string_view kLocalInterface = "local-interface";

std::optional<std::string> v4Range(const std::uint8_t* p, std::span<const Address> hosts) {
  const std::uint32_t v =
      (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  for (const V4Range& r : kV4) {
    const std::uint32_t base = (std::uint32_t{r.a} << 24) | (std::uint32_t{r.b} << 16);
    const std::uint32_t mask = ~std::uint32_t{0} << (32 - r.bits);
    if ((v & mask) == base) return std::string(r.name);
  }
  const bool host = std::any_of(hosts.begin(), hosts.end(), [&](const Address& h) {
    return !h.v6 && std::memcmp(h.bytes.data(), p, 4) == 0;
  });
  if (host) return std::string(kLocalInterface);
  return std::nullopt;
}

bool zeros(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

std::optional<std::string> embedded(const std::uint8_t* v4, const char* form,
                                    std::span<const Address> hosts) {
  auto r = v4Range(v4, hosts);
  if (r) *r += std::string(" (") + form + ")";
  return r;
}

}  // namespace

std::optional<Address> Address::Parse(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  if (text.empty() || text.size() > 64) return std::nullopt;
  const std::string s(text);
  Address a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) return a;
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
    a.v6 = true;
    return a;
  }
  return std::nullopt;
}

std::string Address::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

std::optional<std::string> RefusedRange(const Address& address) {
  return RefusedRange(address, *HostAddresses());
}

std::optional<std::string> RefusedRange(const Address& address, std::span<const Address> hosts) {
  const std::uint8_t* b = address.bytes.data();
  if (!address.v6) return v4Range(b, hosts);

  if (zeros(b, 16)) return "unspecified";
  if (zeros(b, 15) && b[15] == 1) return "loopback";
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return "link-local";
  if ((b[0] & 0xfe) == 0xfc) return "unique-local";
  if (zeros(b, 10) && b[10] == 0xff && b[11] == 0xff) return embedded(b + 12, "IPv4-mapped", hosts);
  if (zeros(b, 8) && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0) {
    return embedded(b + 12, "IPv4-translated", hosts);
  }
  if (zeros(b, 12)) return embedded(b + 12, "IPv4-compatible", hosts);
  static constexpr std::uint8_t kNat64[12] = {0x00, 0x64, 0xff, 0x9b};
  if (std::memcmp(b, kNat64, 12) == 0) return embedded(b + 12, "NAT64", hosts);
  // RFC 8215: translators of a network's own, whose IPv4 side is anyone's guess.
  static constexpr std::uint8_t kLocalNat64[6] = {0x00, 0x64, 0xff, 0x9b, 0x00, 0x01};
  if (std::memcmp(b, kLocalNat64, 6) == 0) return "local-use NAT64";
  if (b[0] == 0x20 && b[1] == 0x02) return embedded(b + 2, "6to4", hosts);
  if (std::find(hosts.begin(), hosts.end(), address) != hosts.end()) {
    return std::string(kLocalInterface);
  }
  return std::nullopt;
}

}  // namespace service::net::egress
