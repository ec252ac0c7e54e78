#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace testnet {

// A WHOIS server for tests on 127.0.0.1 (ephemeral TCP port): reads one
// query line, writes what `answer` gives for it (without the line end) and
// closes, as port-43 servers do. An answer of kSilent is never sent: the
// connection stays open and quiet until the server goes.
class WhoisResponder {
 public:
  static constexpr const char* kSilent = "\x01silent";
  explicit WhoisResponder(std::function<std::string(const std::string& query)> answer);
  ~WhoisResponder();
  WhoisResponder(const WhoisResponder&) = delete;
  WhoisResponder& operator=(const WhoisResponder&) = delete;

  std::uint16_t port() const { return port_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  int queries() const { return queries_.load(); }

 private:
  void serve();

  std::function<std::string(const std::string&)> answer_;
  int fd_ = -1, wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<int> queries_{0};
  std::thread thread_;
};

}  // namespace testnet
