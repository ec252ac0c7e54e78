#pragma once

namespace clientui {

// Builds the application and its main window, starts the first Connect
// action from the event loop and runs the loop until the window is closed.
// Call once, on the process's main thread, which becomes the interface thread.
void Run();

}  // namespace clientui
