#include "whois_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace testnet {

WhoisResponder::WhoisResponder(std::function<std::string(const std::string& query)> answer)
    : answer_(std::move(answer)) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe(wake_) != 0) {
    throw std::runtime_error("WhoisResponder: cannot listen");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

WhoisResponder::~WhoisResponder() {
  const char x = 0;
  (void)!write(wake_[1], &x, 1);
  thread_.join();
  for (int fd : {fd_, wake_[0], wake_[1]}) close(fd);
}

void WhoisResponder::serve() {
  std::vector<int> silent;  // held open until the end
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    timeval tv{2, 0};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string query;
    char ch = 0;
    while (query.size() < 1024 && read(c, &ch, 1) == 1 && ch != '\n') {
      if (ch != '\r') query.push_back(ch);
    }
    ++queries_;
    const std::string reply = answer_(query);
    if (reply == kSilent) {
      silent.push_back(c);
      continue;
    }
    for (std::size_t off = 0; off < reply.size();) {
      const ssize_t n = send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    close(c);
  }
  for (int c : silent) close(c);
}

}  // namespace testnet
