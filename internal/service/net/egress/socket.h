#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>

#include "service/net/egress/address.h"
#include "service/net/egress/pin.h"
#include "wire/error.h"

namespace service::net::egress {

// A socket descriptor, closed when it goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket& operator=(Socket&& o) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The socket address of `a` and `port`; `len` gets its size.
sockaddr_storage ToSockaddr(const Address& a, std::uint16_t port, socklen_t& len);

// The address held by a socket address (IPv4 or IPv6).
Address FromSockaddr(const sockaddr* sa);

// A TCP connection to the pinned address (the checked sockaddr, no lookup),
// made within `timeout`; the socket stays non-blocking. Fails with the
// system's words (kTransport), or "timed out" (kDeadline). Any thread.
wire::Expected<Socket> ConnectPinned(const Pinned& pin, std::chrono::milliseconds timeout);

}  // namespace service::net::egress
