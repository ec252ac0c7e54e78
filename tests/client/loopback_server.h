#pragma once

// A minimal keep-alive HTTP/1.1 server on 127.0.0.1 that answers every
// request with the same bytes: for connection reuse tests and benchmarks,
// where the fake service's one request per connection does not fit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace clienttest {

class LoopbackServer {
 public:
  // `reply`: the whole reply, status line to body. `closeAfterReply`: end
  // the connection after each reply although it promised to keep it.
  explicit LoopbackServer(std::string reply, bool closeAfterReply = false)
      : LoopbackServer([reply = std::move(reply)](std::string_view) { return reply; },
                       closeAfterReply) {}

  // Answers each request with what `replyFor` gives for its target
  // ("/api/v1/health"); called on the connection's thread.
  using Responder = std::function<std::string(std::string_view target)>;
  explicit LoopbackServer(Responder replyFor, bool closeAfterReply = false)
      : replyFor_(std::move(replyFor)), closeAfterReply_(closeAfterReply) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 128) != 0) {
      throw std::runtime_error("loopback server: bind/listen failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    {
      std::lock_guard lock(mu_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return active_ == 0; });
    ::close(listenFd_);
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }
  int requests() const { return requests_.load(); }

 private:
  void acceptLoop() {
    for (;;) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ++connections_;
      std::lock_guard lock(mu_);
      open_.insert(fd);
      ++active_;
      // Detached, so a benchmark's thousands of connections leave no threads behind;
      // the destructor waits until the last one has finished.
      std::thread([this, fd] { serve(fd); }).detach();
    }
  }

  void serve(int fd) {
    std::string buffer;
    char chunk[16384];
    for (;;) {
      std::size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return finish(fd);
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      std::size_t bodyLength = 0;
      if (auto at = buffer.find("Content-Length: "); at != std::string::npos && at < end) {
        bodyLength = std::stoul(buffer.substr(at + 16));
      }
      while (buffer.size() < end + 4 + bodyLength) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return finish(fd);
        buffer.append(chunk, static_cast<std::size_t>(n));
      }
      const std::size_t targetAt = buffer.find(' ') + 1;
      const std::string target = buffer.substr(targetAt, buffer.find(' ', targetAt) - targetAt);
      buffer.erase(0, end + 4 + bodyLength);
      ++requests_;
      const std::string reply = replyFor_(target);
      std::string_view out = reply;
      while (!out.empty()) {
        ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n <= 0) return finish(fd);
        out.remove_prefix(static_cast<std::size_t>(n));
      }
      if (closeAfterReply_) return finish(fd);
    }
  }

  void finish(int fd) {
    std::lock_guard lock(mu_);
    open_.erase(fd);
    ::close(fd);
    if (--active_ == 0) idle_.notify_all();
  }

  Responder replyFor_;
  bool closeAfterReply_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::mutex mu_;
  std::set<int> open_;
  int active_ = 0;  // connections being served
  std::condition_variable idle_;
  std::thread acceptor_;
};

// A keep-alive JSON reply of `body`.
inline std::string JsonReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace clienttest
