#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace testnet {

// A TCP listener on 127.0.0.1 (ephemeral port) for the servers of the tests:
// its thread hands each connection, one at a time, to `serve` and closes it
// afterwards. Reads on a connection time out after 2 s, so a client that
// stalls cannot hold the server. The destructor stops and joins the thread.
class LoopbackListener {
 public:
  explicit LoopbackListener(std::function<void(int fd)> serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  void run();

  std::function<void(int fd)> serve_;
  int fd_ = -1, wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on: bound, then let go (the
// tests' network namespace has no one else to take it).
std::uint16_t ClosedPort();

}  // namespace testnet
