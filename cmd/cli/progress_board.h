#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console.h"
#include "queue/progress_event.h"

namespace cli {

// The progress of the audits of one command, shown through the console: on
// a terminal one live line for the audit that moved last (its domain,
// percentage, current message and elapsed time, redrawn while time
// passes); otherwise a plain line per change. Thread-safe.
class ProgressBoard {
 public:
  ProgressBoard(Console& console, std::size_t total);
  ~ProgressBoard();  // takes the live line away
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // An audit of `domain` starts; returns its handle for the calls below.
  std::size_t Start(std::string_view domain);
  void Queued(std::size_t audit, std::string_view reportID);
  void Event(std::size_t audit, const queue::ProgressEvent& event);
  void Finish(std::size_t audit);

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string domain;   // printable
    std::string message;  // printable
    std::int64_t percentage = 0;
    Clock::time_point started;
    bool active = true;
  };

  void update(std::size_t audit, std::string message);  // mu_ held
  void drawLive();                                      // mu_ held
  void tick(std::stop_token stop);

  Console& console_;
  const std::size_t total_;
  std::mutex mu_;
  std::condition_variable_any wake_;
  std::vector<Entry> entries_;  // guarded by mu_
  std::size_t finished_ = 0;    // guarded by mu_
  std::size_t last_ = 0;        // guarded by mu_: the entry that moved last
  std::jthread ticker_;         // live progress only: redraws the elapsed time
};

}  // namespace cli
