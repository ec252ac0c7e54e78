#pragma once

#include <atomic>
#include <thread>

namespace servicetest {

// A TCP server on 127.0.0.1 that never behaves: what a network tool may meet.
enum class Hostile {
  kSilent,   // accepts and never answers (a TLS client's handshake stalls)
  kTrickle,  // sends an HTTP head one byte a second
  kHuge,     // announces a 1 GB body and sends it as fast as it is read
  kReset,    // resets each connection at once
};

class HostileServer {
 public:
  explicit HostileServer(Hostile kind);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  int port() const { return port_; }
  // Connections accepted so far.
  int accepted() const { return accepted_; }

 private:
  void run();

  const Hostile kind_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

}  // namespace servicetest
