#pragma once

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
  client::ClientHandle get() const { return slot_->get(); }
  void set(client::ClientHandle handle) const { slot_->set(std::move(handle)); }

 private:
  std::shared_ptr<GuardedSlot<client::ClientHandle>> slot_ =
      std::make_shared<GuardedSlot<client::ClientHandle>>();
};

}  // namespace clientui
