#include "progress_board.h"

#include "terminal_text.h"

namespace cli {

namespace {

// How often the live line is drawn again while nothing arrives.
constexpr std::chrono::milliseconds kTick{250};

std::string elapsedText(std::chrono::steady_clock::duration d) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s";
}

}  // namespace

ProgressBoard::ProgressBoard(Console& console, std::size_t total)
    : console_(console), total_(total) {
  if (console_.progress() == ProgressMode::kLive) {
    ticker_ = std::jthread([this](std::stop_token stop) { tick(stop); });
  }
}

ProgressBoard::~ProgressBoard() {
  if (ticker_.joinable()) {
    ticker_.request_stop();
    ticker_.join();
  }
  console_.EndProgress();
}

void ProgressBoard::tick(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    wake_.wait_for(lock, stop, kTick, [] { return false; });
    if (!stop.stop_requested()) drawLive();
  }
}

std::size_t ProgressBoard::Start(std::string_view domain) {
  std::lock_guard lock(mu_);
  Entry entry;
  entry.domain = Printable(domain);
  entry.started = Clock::now();
  entries_.push_back(std::move(entry));
  const std::size_t audit = entries_.size() - 1;
  update(audit, "Submitting report request to queue...");
  return audit;
}

void ProgressBoard::Queued(std::size_t audit, std::string_view reportID) {
  std::lock_guard lock(mu_);
  update(audit, "Report queued (ID: " + Printable(reportID) + "). Streaming results...");
}

void ProgressBoard::Event(std::size_t audit, const queue::ProgressEvent& event) {
  std::lock_guard lock(mu_);
  Entry& e = entries_.at(audit);
  if (event.Percentage <= 0 && event.Message.empty()) return;
  if (event.Percentage > 0) e.percentage = event.Percentage;
  update(audit, event.Message.empty() ? e.message : Printable(event.Message));
}

void ProgressBoard::Finish(std::size_t audit) {
  std::lock_guard lock(mu_);
  entries_.at(audit).active = false;
  ++finished_;
  if (console_.progress() != ProgressMode::kLive) return;
  // Another audit still running takes the line; otherwise it goes.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].active) {
      last_ = i;
      drawLive();
      return;
    }
  }
  console_.EndProgress();
}

void ProgressBoard::update(std::size_t audit, std::string message) {
  Entry& e = entries_.at(audit);
  e.message = std::move(message);
  last_ = audit;
  if (console_.progress() == ProgressMode::kLive) {
    drawLive();
    return;
  }
  std::string line = e.domain + ": ";
  if (e.percentage > 0) line.append(std::to_string(e.percentage)).append("% ");
  console_.Progress(line + e.message);
}

void ProgressBoard::drawLive() {
  if (last_ >= entries_.size() || !entries_[last_].active) return;
  const Entry& e = entries_[last_];
  std::string line;
  if (total_ > 1) {
    line.append("[").append(std::to_string(finished_)).append("/");
    line.append(std::to_string(total_)).append("] ");
  }
  line.append(e.domain).append("  ");
  if (e.percentage > 0) line.append(std::to_string(e.percentage)).append("%  ");
  line.append(e.message).append("  ").append(elapsedText(Clock::now() - e.started));
  console_.Progress(line);
}

}  // namespace cli
