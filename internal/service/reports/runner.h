#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "service/reports/report.h"

namespace service::reports {

// A fixed pool of workers that run the reports kept in memory (RunReport).
// Thread-safe.
class Runner {
 public:
  // `checkDelay` is waited before each check (cancel cuts it short) so that a
  // person can follow the progress. No workers: nothing runs (tests).
  Runner(std::size_t workers, std::chrono::milliseconds checkDelay);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Queues a report for the next free worker.
  void Enqueue(std::shared_ptr<Report> report);

  // Stops the workers after their current check; reports still queued stay
  // queued. Call Store::Close first so that waiting reports end promptly.
  void Stop();

 private:
  void work(std::stop_token stop);
  void run(Report& report);

  const std::chrono::milliseconds checkDelay_;
  std::mutex mu_;
  std::condition_variable_any ready_;
  std::deque<std::shared_ptr<Report>> queue_;
  std::vector<std::jthread> threads_;
};

// Asks a report to stop: a queued report is cancelled at once; a running one
// before its next check, and the check in progress is told to stop (its
// outcome is dropped); a finished one is left as it is. Returns whether
// the report is (or will be) cancelled. Any thread.
bool Cancel(Report& report);

}  // namespace service::reports
