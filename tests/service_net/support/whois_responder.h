#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loopback_listener.h"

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

  std::uint16_t port() const { return listener_->port(); }
  std::string server() const { return "127.0.0.1:" + std::to_string(port()); }
  int queries() const { return queries_.load(); }

 private:
  void serve(int fd);

  std::function<std::string(const std::string&)> answer_;
  std::atomic<int> queries_{0};
  std::vector<int> silent_;  // connections held open until the end; the listener's thread only
  std::unique_ptr<LoopbackListener> listener_;  // last: it stops before the rest goes
};

}  // namespace testnet
