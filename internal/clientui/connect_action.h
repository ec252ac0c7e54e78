#pragma once

#include <chrono>
#include <string>

#include "client/client.h"
#include "wire/error.h"

namespace clientui {

struct Shell;

// How long one connect task's catalog load may take, health and tool list together.
inline constexpr std::chrono::milliseconds kConnectLimit{10'000};

// The Connect action: sets the status line to "Connecting to API...", takes
// the endpoint and token texts and starts one connect task with them; returns
// at once. Overlapping calls start independent tasks. Interface thread.
void connectAction(Shell& shell);

// The completion step of a connect task: on failure shows "Failed to load
// catalog: " + the message; on success replaces the loaded catalog, shows the
// connected text and re-runs the directory filter with the search text.
// Interface thread.
void completeConnect(Shell& shell, const wire::Expected<client::Catalog>& outcome);

// Test seam: the limit used by connect tasks started from now on (kConnectLimit
// by default). Never read from the environment or the command line.
// Interface thread.
void setConnectLimitForTesting(std::chrono::milliseconds limit);

}  // namespace clientui
