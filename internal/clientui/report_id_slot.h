#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace clientui {

// The current report ID: written by audit tasks, read by the Cancel handler.
// One lock around the whole text, so a reader always sees a whole ID. Empty
// until the first successful queue; never cleared. Any thread.
class ReportIdSlot {
 public:
  std::string get() const {
    std::lock_guard lock(mutex_);
    return id_;
  }
  void set(std::string id) {
    std::lock_guard lock(mutex_);
    id_ = std::move(id);
  }

 private:
  mutable std::mutex mutex_;
  std::string id_;
};

}  // namespace clientui
