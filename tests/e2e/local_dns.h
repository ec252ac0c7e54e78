#pragma once

// A resolver for the service under test that knows no names: every query on
// 127.0.0.1 gets NXDOMAIN at once. The service's network checks then run to
// their end without a packet leaving the machine.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

namespace e2e {

class LocalDns {
 public:
  // Binds a UDP socket on 127.0.0.1 with an ephemeral port and starts
  // answering. Fails with the socket error. Any thread.
  static std::expected<std::unique_ptr<LocalDns>, std::string> Start();
  ~LocalDns();
  LocalDns(const LocalDns&) = delete;
  LocalDns& operator=(const LocalDns&) = delete;

  // "127.0.0.1:PORT", the form --dns-server takes.
  std::string address() const;
  // Queries answered so far. Any thread.
  int answered() const { return answered_.load(); }

 private:
  LocalDns() = default;
  void serve();

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace e2e
