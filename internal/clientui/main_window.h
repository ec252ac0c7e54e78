#pragma once

namespace clientui {

struct Shell;

// Builds the shared state and the main window with its three tabs in the
// existing QApplication, reading the environment once for the Settings tab.
// The window is not shown and no Connect action is started. Returns the
// shell, which is never destroyed (tasks may still refer to it when the
// process ends). Also runs client::Init, so call it before any task starts.
// Interface thread.
Shell* buildMainWindow();

}  // namespace clientui
