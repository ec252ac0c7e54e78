#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "service/net/egress/address.h"
#include "wire/error.h"

namespace service::net::tools {

// A socket descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd();
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The socket address of `a` and `port`; `len` gets its size.
sockaddr_storage ToSockaddr(const egress::Address& a, std::uint16_t port, socklen_t& len);

// The address held by a socket address (IPv4 or IPv6).
egress::Address FromSockaddr(const sockaddr* sa);

// How a TCP connect ended.
struct ConnectOutcome {
  enum class State { kOpen, kClosed, kFiltered, kFailed };
  State state = State::kFailed;
  double millis = 0;
  std::string detail;  // the system's words for a failure
  Fd fd;               // the connected socket when open
};

// Connects to the checked `address` and `port` within `timeout`: refused is
// kClosed, silence or an unreachable host kFiltered. Any thread.
ConnectOutcome ConnectTcp(const egress::Address& address, std::uint16_t port,
                          std::chrono::milliseconds timeout);

// "1.2.0.192.in-addr.arpa" or the ip6.arpa nibble name of `a`.
std::string ReverseName(const egress::Address& a);

}  // namespace service::net::tools
