#pragma once

#include <mutex>
#include <utility>

#include "client/client.h"

namespace clientui {

// The current-client slot: nothing or one shared client handle. Every read
// and write is guarded; a reader keeps the handle it took, which stays valid
// after the slot is replaced. Any thread.
class CurrentClient {
 public:
  client::ClientHandle get() const {
    std::lock_guard lock(mutex_);
    return handle_;
  }
  void set(client::ClientHandle handle) {
    std::lock_guard lock(mutex_);
    handle_ = std::move(handle);
  }

 private:
  mutable std::mutex mutex_;
  client::ClientHandle handle_;
};

}  // namespace clientui
