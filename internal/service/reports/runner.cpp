#include "service/reports/runner.h"

#include <utility>

#include "protocol/words.h"
#include "service/reports/run_check.h"
#include "text/ascii_case.h"
#include "wire/time.h"

namespace service::reports {
namespace {

using protocol::report_status::kCancelled;
using protocol::report_status::kCompleted;
using protocol::report_status::kFailed;
using protocol::report_status::kQueued;
using protocol::report_status::kRunning;

std::int64_t percent(std::size_t done, std::size_t total) {
  return total == 0 ? 100 : static_cast<std::int64_t>(done * 100 / total);
}

}  // namespace

Runner::Runner(std::size_t workers, std::chrono::milliseconds checkDelay)
    : checkDelay_(checkDelay) {
  if (workers == 0) workers = 1;
  for (std::size_t i = 0; i < workers; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { work(stop); });
  }
}

Runner::~Runner() { Stop(); }

void Runner::Enqueue(std::shared_ptr<Report> report) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(report));
  }
  ready_.notify_one();
}

void Runner::Stop() {
  for (auto& t : threads_) t.request_stop();
  ready_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void Runner::work(std::stop_token stop) {
  while (true) {
    std::shared_ptr<Report> report;
    {
      std::unique_lock lock(mu_);
      if (!ready_.wait(lock, stop, [&] { return !queue_.empty(); })) return;
      report = std::move(queue_.front());
      queue_.pop_front();
    }
    run(*report);
  }
}

void Runner::run(Report& r) {
  std::unique_lock lock(r.mu);
  if (r.detail.Status != kQueued) return;  // cancelled while it waited
  const std::size_t total = r.checks.size();
  r.detail.Status = std::string(kRunning);
  r.detail.StartedAt = wire::Time::NowUTC();
  r.PublishLocked(std::string(kRunning), "",
                  "Audit started: " + std::to_string(total) + " checks for " + r.detail.Domain, 0);

  for (std::size_t i = 0; i < total; ++i) {
    if (r.cancelRequested) break;
    if (r.closed) {
      r.FinishLocked(kFailed, "The service stopped before the audit finished", percent(i, total));
      return;
    }
    const auto& check = *r.checks[i];
    const std::string id(check.ID());
    r.PublishLocked(std::string(kRunning), id,
                    "Running check " + std::to_string(i + 1) + " of " + std::to_string(total) +
                        ": " + std::string(check.Title()),
                    percent(i, total));
    r.changed.wait_for(lock, checkDelay_, [&] { return r.cancelRequested || r.closed; });
    // Cancelled or stopped during the pause: this check does not run.
    if (r.cancelRequested) break;
    if (r.closed) {
      r.FinishLocked(kFailed, "The service stopped before the audit finished", percent(i, total));
      return;
    }

    lock.unlock();
    auto result = RunCheck(check, r.name, r.stop.get_token());
    lock.lock();

    // A check stopped on the way has not finished looking: its outcome
    // would pass a half-done lookup off as a finding, so it is dropped.
    if (r.cancelRequested) break;
    if (r.closed) {
      r.FinishLocked(kFailed, "The service stopped before the audit finished", percent(i, total));
      return;
    }
    if (!result) {
      r.FinishLocked(kFailed, "Check " + id + " could not run: " + result.error().message,
                     percent(i, total));
      return;
    }
    const std::string verdict = text::AsciiUpper(result->Status);
    r.detail.Checks.push_back(std::move(*result));
    r.PublishLocked(std::string(kRunning), id,
                    "Check " + std::to_string(i + 1) + " of " + std::to_string(total) + " " + id +
                        ": " + verdict,
                    percent(i + 1, total));
  }

  if (r.cancelRequested) {
    const std::size_t done = r.detail.Checks.size();
    r.FinishLocked(kCancelled,
                   "Audit cancelled after " + std::to_string(done) + " of " +
                       std::to_string(total) + " checks",
                   percent(done, total));
    return;
  }
  const auto& c = r.detail.Checks;
  std::size_t pass = 0, warn = 0, fail = 0;
  for (const auto& res : c) {
    pass += res.Status == protocol::check_status::kPass;
    warn += res.Status == protocol::check_status::kWarn;
    fail += res.Status == protocol::check_status::kFail;
  }
  r.FinishLocked(kCompleted,
                 "Audit completed: " + std::to_string(pass) + " passed, " + std::to_string(warn) +
                     " warnings, " + std::to_string(fail) + " failures",
                 100);
}

bool Cancel(Report& r) {
  std::lock_guard lock(r.mu);
  if (r.detail.Status == kQueued) {
    r.FinishLocked(kCancelled, "Audit cancelled before it started", 0);
    return true;
  }
  if (r.detail.Status == kRunning) {
    r.cancelRequested = true;
    r.stop.request_stop();
    r.changed.notify_all();
    return true;
  }
  return r.detail.Status == kCancelled;
}

}  // namespace service::reports
