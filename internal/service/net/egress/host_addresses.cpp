#include "service/net/egress/host_addresses.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <mutex>

namespace service::net::egress {

std::vector<Address> ReadInterfaceAddresses() {
  std::vector<Address> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr) continue;
    Address a;
    if (i->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      std::memcpy(a.bytes.data(), &in->sin_addr, 4);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      a.v6 = true;
      std::memcpy(a.bytes.data(), &in6->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(a);
  }
  freeifaddrs(list);
  return out;
}

std::shared_ptr<const std::vector<Address>> HostAddresses() {
  using Clock = std::chrono::steady_clock;
  static std::mutex mu;
  static std::shared_ptr<const std::vector<Address>> current;
  static Clock::time_point readAt;
  std::lock_guard lock(mu);
  const auto now = Clock::now();
  if (!current || now - readAt >= kHostAddressesMaxAge) {
    current = std::make_shared<const std::vector<Address>>(ReadInterfaceAddresses());
    readAt = now;
  }
  return current;
}

}  // namespace service::net::egress
