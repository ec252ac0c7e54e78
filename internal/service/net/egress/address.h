#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace service::net::egress {

// An IPv4 or IPv6 address in network byte order (IPv4 in the first four bytes).
struct Address {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};

  // Reads dotted-quad IPv4 or any RFC 4291 IPv6 text (brackets allowed).
  // nullopt for anything else, names included.
  static std::optional<Address> Parse(std::string_view text);
  std::string text() const;
  friend bool operator==(const Address&, const Address&) = default;
};

// The name of the range that outbound connections must not reach, or nullopt
// for an address that may be connected to: "loopback", "private", "shared",
// "link-local", "unique-local", "unspecified", "local-use NAT64"
// (64:ff9b:1::/48), or "local-interface" for an address of one of this
// host's interfaces (HostAddresses), so a request cannot reach the host's
// own services through its public address. An IPv6 address that carries an
// IPv4 address (IPv4-mapped ::ffff:0:0/96, IPv4-compatible ::/96,
// IPv4-translated ::ffff:0:0:0/96, NAT64 64:ff9b::/96, 6to4 2002::/16) is
// judged by the IPv4 address it reaches, e.g. "loopback (IPv4-mapped)".
// Any thread.
std::optional<std::string> RefusedRange(const Address& address);

// The same, with `hostAddresses` as this host's interface addresses.
std::optional<std::string> RefusedRange(const Address& address,
                                        std::span<const Address> hostAddresses);

}  // namespace service::net::egress
