#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "service/net/egress/address.h"
#include "wire/error.h"

namespace service::net::egress {

// Every message of a refused connection starts with this, so the operator
// reads that the filter, not the network, stopped it.
inline constexpr std::string_view kRefusedPrefix = "egress refused: ";

// What outbound connections named by a request may reach.
struct Policy {
  // Lets every range through: for tests against servers on 127.0.0.1 only.
  bool allowPrivate = false;
  // Test seam: when set, decides instead of the range table for refused
  // addresses; `hop` is 0 for the first connection and counts redirects.
  std::function<bool(const Address& address, std::size_t hop)> allowForTest;

  // Nothing when `address` may be connected to on hop `hop`; otherwise an
  // error of kind kRefused whose message is the refused range's name
  // ("private", "loopback", ...).
  wire::Expected<void> Admit(const Address& address, std::size_t hop) const;

  // The address of `text` when it may be connected to on hop `hop`;
  // otherwise why not, as "TEXT is in the RANGE range" (kRefused) or "TEXT
  // is not an IP address" (kInvalidInput).
  wire::Expected<Address> AdmitText(std::string_view text, std::size_t hop) const;
};

// True for an error made by the egress filter (a refusal, not a failure),
// also after prefixes were put in front of it ("ssl-exam: egress refused: "):
// its kind is wire::ErrorKind::kRefused.
inline bool IsRefusal(const wire::Error& e) { return e.kind == wire::ErrorKind::kRefused; }

}  // namespace service::net::egress
