#pragma once

#include <mutex>
#include <utility>

namespace clientui {

// A value that several threads read and replace as a whole: one lock around
// it, so a reader always gets a whole value, its own copy. Any thread.
template <class T>
class GuardedSlot {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace clientui
