#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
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

// One error the kernel queued on a socket with IP_RECVERR / IPV6_RECVERR
// (an ICMP message about a packet the socket sent, or a local error).
struct QueuedError {
  int error = 0;   // errno value: EMSGSIZE, ECONNREFUSED, EHOSTUNREACH, ...
  int origin = 0;  // SO_EE_ORIGIN_ICMP, SO_EE_ORIGIN_ICMP6 or SO_EE_ORIGIN_LOCAL
  int type = 0;    // the ICMP type and code
  int code = 0;
  std::uint32_t info = 0;               // for EMSGSIZE: the MTU the sender named
  std::optional<egress::Address> from;  // who sent it; none for a local error
  std::uint16_t port = 0;               // the destination port of the packet it concerns
};
// Takes the next queued error without waiting, or nullopt when none is queued.
std::optional<QueuedError> ReadQueuedError(int fd);

}  // namespace service::net::tools
