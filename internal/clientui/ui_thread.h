#pragma once

#include <cstddef>
#include <functional>

namespace clientui {

// run-on-UI-thread: queues `fn` to run on the interface thread and returns at
// once. Calls posted from one thread run in the order they were posted. Any
// thread. Requires the application object to exist (created by Run, or by a
// test's main).
void Post(std::function<void()> fn);

// The object name of the receiver posted calls run on: each arrives there as
// one QEvent::MetaCall, which lets a test watch them run.
inline constexpr char16_t kPostReceiverName[] = u"clientui.posts";

// The most background threads the interface's tasks run on at once; a task
// past them waits for one to finish its task.
inline constexpr std::size_t kMaxTaskThreads = 32;

// start-a-task: runs `fn` on a background thread of a bounded pool (see
// TaskPool). No task is ever joined and the program does not wait for one
// at its end; a task hands widget changes back through Post only.
void StartTask(std::function<void()> fn);

}  // namespace clientui
