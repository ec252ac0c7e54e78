#include "service/reports/runner.h"

#include <utility>

#include "protocol/words.h"
#include "service/reports/run_report.h"
#include "service/reports/summary.h"
#include "wire/time.h"

namespace service::reports {
namespace {

using protocol::report_status::kCancelled;
using protocol::report_status::kFailed;
using protocol::report_status::kQueued;
using protocol::report_status::kRunning;

// A report in memory as a run sees it: each call takes the report's lock.
class MemoryTarget final : public RunTarget {
 public:
  explicit MemoryTarget(Report& r) : r_(r) {}

  Interruption Interrupted() override {
    std::lock_guard lock(r_.mu);
    if (r_.cancelRequested) return Interruption::kCancel;
    if (r_.closed) return Interruption::kStop;
    return Interruption::kNone;
  }
  std::stop_token StopToken() override { return r_.stop.get_token(); }
  void Pause(std::chrono::milliseconds pause) override {
    std::unique_lock lock(r_.mu);
    r_.changed.wait_for(lock, pause, [&] { return r_.cancelRequested || r_.closed; });
  }
  void Write(Step step) override {
    std::lock_guard lock(r_.mu);
    if (step.result) r_.detail.Checks.push_back(std::move(*step.result));
    const std::size_t last = step.events.size() - 1;
    for (std::size_t i = 0; i < step.events.size(); ++i) {
      const Progress& p = step.events[i];
      if (i == last && step.end) {
        r_.FinishLocked(p.status, p.message, p.percentage, std::move(*step.end));
      } else {
        r_.PublishLocked(std::string(p.status), p.checkID, p.message, p.percentage);
      }
    }
  }
  // Nothing else would run it again: the report fails.
  void Stop(std::size_t done) override {
    std::lock_guard lock(r_.mu);
    const std::size_t total = r_.checks.size();
    r_.FinishLocked(kFailed, StoppedMessage(), Percent(done, total),
                    Summarize(r_.detail.Domain, r_.detail.Profile, total, r_.detail.Checks));
  }

 private:
  Report& r_;
};

}  // namespace

Runner::Runner(std::size_t workers, std::chrono::milliseconds checkDelay)
    : checkDelay_(checkDelay) {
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
  {
    std::lock_guard lock(r.mu);
    if (r.detail.Status != kQueued) return;  // cancelled while it waited
    r.detail.Status = std::string(kRunning);
    r.detail.StartedAt = wire::Time::NowUTC();
  }
  MemoryTarget target(r);
  RunReport({r.name, r.detail.Profile, r.checks, checkDelay_}, target);
}

bool Cancel(Report& r) {
  std::lock_guard lock(r.mu);
  if (r.detail.Status == kQueued) {
    r.FinishLocked(kCancelled, CancelledBeforeStartMessage(), 0,
                   Summarize(r.detail.Domain, r.detail.Profile, r.checks.size(), {}));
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
