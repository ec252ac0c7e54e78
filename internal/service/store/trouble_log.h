#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace service::store {

// One line on standard error per kind of trouble a background thread of the
// store meets, not one per attempt: a message is written again only after
// another one, or after Clear (the trouble ended). Thread-safe.
class TroubleLog {
 public:
  void Report(const std::string& message) {
    std::lock_guard lock(mu_);
    if (message == last_) return;
    last_ = message;
    std::fprintf(stderr, "velmora-service: report store: %s\n", message.c_str());
  }
  void Clear() {
    std::lock_guard lock(mu_);
    last_.clear();
  }

 private:
  std::mutex mu_;
  std::string last_;  // guarded by mu_
};

}  // namespace service::store
