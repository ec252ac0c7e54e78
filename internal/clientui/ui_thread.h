#pragma once

#include <functional>

namespace clientui {

// run-on-UI-thread: queues `fn` to run on the interface thread and returns at
// once. Calls posted from one thread run in the order they were posted. Any
// thread. Requires the application object to exist (created by Run, or by a
// test's main).
void Post(std::function<void()> fn);

// start-a-task: runs `fn` on a new detached background thread. No task is
// ever joined; a task hands widget changes back through Post only.
void StartTask(std::function<void()> fn);

}  // namespace clientui
