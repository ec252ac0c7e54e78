#include "clientui/task_pool.h"

#include <thread>
#include <utility>

namespace clientui {

TaskPool::TaskPool(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

void TaskPool::Start(std::function<void()> task) {
  bool spawn = false;
  {
    std::lock_guard lock(mu_);
    tasks_.push_back(std::move(task));
    // An idle thread takes it; each queued task beyond the idle ones may
    // bring a new thread, up to the bound.
    if (tasks_.size() > idle_ && threads_ < maxThreads_) {
      ++threads_;
      spawn = true;
    }
  }
  if (spawn) {
    std::thread([this] { work(); }).detach();
  } else {
    ready_.notify_one();
  }
}

std::size_t TaskPool::Threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

std::size_t TaskPool::Idle() const {
  std::lock_guard lock(mu_);
  return idle_;
}

void TaskPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [&] { return !tasks_.empty(); });
    --idle_;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it captured goes now, not at the next task
    lock.lock();
  }
}

}  // namespace clientui
