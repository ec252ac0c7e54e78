#pragma once

#include <string>
#include <string_view>

#include "queue/progress_event.h"

namespace service::reports {

// One event line: "data: " + the event's JSON + a blank line.
std::string EventLine(const queue::ProgressEvent& event);

inline constexpr std::string_view kKeepAliveLine = ": keep-alive\n\n";

}  // namespace service::reports
