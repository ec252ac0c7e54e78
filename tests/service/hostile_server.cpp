#include "hostile_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace servicetest {
namespace {

constexpr std::string_view kTrickleHead = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
constexpr std::string_view kHugeHead = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n";

struct Peer {
  int fd;
  std::size_t sent = 0;
};

}  // namespace

HostileServer::HostileServer(Hostile kind) : kind_(kind) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listener_, 256);
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

HostileServer::~HostileServer() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void HostileServer::run() {
  std::vector<Peer> peers;
  const std::string zeros(64 * 1024, '0');
  auto lastTrickle = std::chrono::steady_clock::now();
  while (!stop_) {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    for (const Peer& p : peers) {
      fds.push_back(
          {p.fd, static_cast<short>(POLLIN | (kind_ == Hostile::kHuge ? POLLOUT : 0)), 0});
    }
    ::poll(fds.data(), fds.size(), 50);
    const bool tick = std::chrono::steady_clock::now() - lastTrickle >= std::chrono::seconds(1);
    if (tick) lastTrickle = std::chrono::steady_clock::now();
    std::vector<Peer> kept;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer p = peers[i];
      const short ev = fds[i + 1].revents;
      bool open = !(ev & (POLLHUP | POLLERR));
      if (open && (ev & POLLIN)) {
        char drop[4096];
        open = ::recv(p.fd, drop, sizeof drop, 0) > 0;
      }
      if (open && kind_ == Hostile::kTrickle && tick && p.sent < kTrickleHead.size()) {
        open = ::send(p.fd, kTrickleHead.data() + p.sent, 1, MSG_NOSIGNAL) == 1;
        ++p.sent;
      }
      if (open && kind_ == Hostile::kHuge && (ev & POLLOUT)) {
        const std::string_view chunk =
            p.sent < kHugeHead.size() ? kHugeHead.substr(p.sent) : std::string_view(zeros);
        const ssize_t n = ::send(p.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n > 0) p.sent += static_cast<std::size_t>(n);
        open = n > 0 || errno == EAGAIN;
      }
      if (open) {
        kept.push_back(p);
      } else {
        ::close(p.fd);
      }
    }
    peers = std::move(kept);
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) ++accepted_;
      if (fd >= 0 && kind_ == Hostile::kReset) {
        const linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
      } else if (fd >= 0) {
        peers.push_back({fd});
      }
    }
  }
  for (const Peer& p : peers) ::close(p.fd);
}

}  // namespace servicetest
