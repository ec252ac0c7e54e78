#pragma once

#include "client/client.h"
#include "clientui/guarded_slot.h"

namespace clientui {

// The current-client slot: nothing or one shared client handle. A reader
// keeps the handle it took, which stays valid after the slot is replaced.
using CurrentClient = GuardedSlot<client::ClientHandle>;

}  // namespace clientui
