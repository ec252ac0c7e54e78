#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace clientui {

// Background threads for the tasks of the interface: a new thread only when
// none is idle and fewer than `maxThreads` exist; past that, tasks wait
// their turn in order. Threads are detached and never joined: the program
// ends without waiting for them, and a pool that the program keeps must
// therefore never be destroyed (StartTask's is not). Any thread.
class TaskPool {
 public:
  explicit TaskPool(std::size_t maxThreads);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void Start(std::function<void()> task);

  // Threads made so far (never more than maxThreads), and those of them
  // waiting for a task.
  std::size_t Threads() const;
  std::size_t Idle() const;

 private:
  void work();

  const std::size_t maxThreads_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;  // guarded by mu_
  std::size_t threads_ = 0;                  // guarded by mu_
  std::size_t idle_ = 0;                     // guarded by mu_
};

}  // namespace clientui
