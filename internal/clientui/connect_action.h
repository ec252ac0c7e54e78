#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace clientui {

struct Shell;

// How long one connect task's catalog load may take, health and tool list together.
inline constexpr std::chrono::milliseconds kConnectLimit{10'000};

// The Connect action: sets the status line to "Connecting to API...", takes
// the endpoint and token texts and starts one connect task with them; returns
// at once. Overlapping calls start independent tasks, and only the latest
// one's completion step runs. That step, on the interface thread, shows
// "Connection error: " + the message when no client could be built, "Failed
// to load catalog: " + the message when the load failed, and otherwise
// replaces the loaded catalog, shows the connected text and re-runs the
// directory filter with the search text. Interface thread.
void connectAction(Shell& shell);

// Test seam: the limit used by connect tasks started from now on (kConnectLimit
// by default). Never read from the environment or the command line.
// Interface thread.
void setConnectLimitForTesting(std::chrono::milliseconds limit);

// Test seam: called by each connect task started from now on, on that task,
// with its endpoint text, after it built its client and before it stores it
// in the current-client slot; empty by default. Lets a test hold one task
// there. Interface thread.
void setConnectBuildHookForTesting(std::function<void(const std::string& endpoint)> hook);

}  // namespace clientui
