#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "client/client.h"
#include "clientui/guarded_slot.h"

namespace clientui {

// The current-client slot: nothing or one shared client handle, every read
// and write guarded. A reader keeps the handle it took, which stays valid
// after the slot is replaced. Copies share one slot, so a task keeps a copy
// of the slot rather than a reference to what holds it. Any thread.
class CurrentClient {
 public:
  client::ClientHandle get() const { return slot_->get().handle; }

  // Replaces the handle, whoever wrote it before.
  void set(client::ClientHandle handle) const {
    slot_->update([&](Stamped& s) { s.handle = std::move(handle); });
  }

  // The write of connect attempt `attempt` (numbered upwards from 1 in the
  // order the attempts started): replaces the handle unless a later attempt
  // has written already, since connect tasks finish building in any order.
  // Returns whether it wrote.
  bool setFromAttempt(std::uint64_t attempt, client::ClientHandle handle) const {
    return slot_->update([&](Stamped& s) {
      if (attempt < s.attempt) return false;
      s = Stamped{std::move(handle), attempt};
      return true;
    });
  }

 private:
  struct Stamped {
    client::ClientHandle handle;
    std::uint64_t attempt = 0;  // the latest connect attempt that wrote
  };
  std::shared_ptr<GuardedSlot<Stamped>> slot_ = std::make_shared<GuardedSlot<Stamped>>();
};

}  // namespace clientui
