#include "service/net/egress/socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace service::net::egress {

Socket::~Socket() {
  if (fd_ >= 0) close(fd_);
}

Socket& Socket::operator=(Socket&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

sockaddr_storage ToSockaddr(const Address& a, std::uint16_t port, socklen_t& len) {
  sockaddr_storage ss{};
  if (a.v6) {
    auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(port);
    std::memcpy(&s->sin6_addr, a.bytes.data(), 16);
    len = sizeof(sockaddr_in6);
  } else {
    auto* s = reinterpret_cast<sockaddr_in*>(&ss);
    s->sin_family = AF_INET;
    s->sin_port = htons(port);
    std::memcpy(&s->sin_addr, a.bytes.data(), 4);
    len = sizeof(sockaddr_in);
  }
  return ss;
}

Address FromSockaddr(const sockaddr* sa) {
  Address a;
  if (sa->sa_family == AF_INET6) {
    a.v6 = true;
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
  } else {
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
  }
  return a;
}

wire::Expected<Socket> ConnectPinned(const Pinned& pin, std::chrono::milliseconds timeout) {
  socklen_t len = 0;
  const sockaddr_storage ss = ToSockaddr(pin.address, pin.port, len);
  Socket s(socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid())
    return wire::Fail(wire::ErrorKind::kTransport, std::string("socket: ") + std::strerror(errno));
  if (connect(s.get(), reinterpret_cast<const sockaddr*>(&ss), len) != 0) {
    if (errno != EINPROGRESS)
      return wire::Fail(wire::ErrorKind::kTransport,
                        std::string("connect: ") + std::strerror(errno));
    pollfd p{s.get(), POLLOUT, 0};
    const int n = poll(&p, 1, static_cast<int>(timeout.count()));
    if (n == 0) return wire::Fail(wire::ErrorKind::kDeadline, "connect: timed out");
    int err = 0;
    socklen_t el = sizeof err;
    getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &el);
    if (n < 0 || err != 0)
      return wire::Fail(wire::ErrorKind::kTransport,
                        std::string("connect: ") + std::strerror(err ? err : errno));
  }
  return s;
}

}  // namespace service::net::egress
