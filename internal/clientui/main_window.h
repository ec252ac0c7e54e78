#pragma once

namespace clientui {

struct Shell;

// Builds the shared state and the main window with its three tabs in the
// existing QApplication, reading the environment once for the Settings tab.
// The window is not shown and no Connect action is started. Returns the
// shell, which is never destroyed: the handlers and the completion steps of
// tasks refer to it as long as its window lives. libcurl is set up by the
// first connect, on its task.
// Interface thread.
Shell* buildMainWindow();

}  // namespace clientui
