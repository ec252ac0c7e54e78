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

// buildMainWindow in two steps, so that Run shows the window before it builds
// the Settings tab, the dearest part that is not on screen. buildFirstFrame:
// the window with its title, icon and size and the tab container on the
// audit tab, with the Settings tab there but empty. completeMainWindow: the
// Settings tab's content, reading the environment once. Once per shell,
// before anything reads the Settings tab's fields.
Shell* buildFirstFrame();
void completeMainWindow(Shell& shell);

}  // namespace clientui
