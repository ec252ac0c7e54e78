#pragma once

namespace clientui {

// Builds the application and its main window, starts the first Connect
// action from the event loop and runs the loop until the window is closed.
// Call once, on the process's main thread, which becomes the interface thread.
void Run();

// Names the application as the platform and screen readers see it
// ("Velmora"); Run calls it. After the application exists; interface thread.
void nameApplication();

}  // namespace clientui
