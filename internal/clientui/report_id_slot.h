#pragma once

#include <string>

#include "clientui/guarded_slot.h"

namespace clientui {

// The current report ID: written by audit tasks, read by the Cancel handler.
// Empty until the first successful queue; never cleared.
using ReportIdSlot = GuardedSlot<std::string>;

}  // namespace clientui
