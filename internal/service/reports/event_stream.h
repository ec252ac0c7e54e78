#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "queue/progress_event.h"
#include "service/reports/report.h"

namespace service::reports {

// Receives bytes of the stream; false when the connection is gone.
using StreamWrite = std::function<bool(std::string_view bytes)>;

// One event line: "data: " + the event's JSON + a blank line.
std::string EventLine(const queue::ProgressEvent& event);

inline constexpr std::string_view kKeepAliveLine = ": keep-alive\n\n";

// Writes the report's events published so far, then each new one as it is
// published, and returns after the terminal event, when a write fails or when
// the store closes. While nothing happens for `keepAlive`, writes a comment
// line. Blocks the calling thread for the life of the stream.
void StreamEvents(Report& report, std::chrono::milliseconds keepAlive, const StreamWrite& write);

}  // namespace service::reports
