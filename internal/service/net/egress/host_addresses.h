#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "service/net/egress/address.h"

namespace service::net::egress {

// A reading of the interface addresses is used for at most this long, so an
// address the host gains at run time is refused soon after.
inline constexpr std::chrono::milliseconds kHostAddressesMaxAge{1000};

// Every IPv4 and IPv6 address of this host's interfaces, read with
// getifaddrs; empty when that fails. Any thread.
std::vector<Address> ReadInterfaceAddresses();

// The last reading of ReadInterfaceAddresses, read again once it is older
// than kHostAddressesMaxAge. Any thread.
std::shared_ptr<const std::vector<Address>> HostAddresses();

}  // namespace service::net::egress
