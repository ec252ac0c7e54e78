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
  // Calls `change(T&)` under the lock, for a write that depends on what the
  // slot holds; returns what `change` returns.
  template <class F>
  auto update(F&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(change)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace clientui
