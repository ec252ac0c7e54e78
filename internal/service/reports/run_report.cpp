#include "service/reports/run_report.h"

#include <utility>
#include <vector>

#include "protocol/words.h"
#include "service/reports/run_check.h"
#include "service/reports/summary.h"
#include "text/ascii_case.h"

namespace service::reports {
namespace {

using protocol::report_status::kCancelled;
using protocol::report_status::kCompleted;
using protocol::report_status::kFailed;
using protocol::report_status::kRunning;

std::string of(std::size_t i, std::size_t total) {
  return std::to_string(i) + " of " + std::to_string(total);
}

}  // namespace

std::int64_t Percent(std::size_t done, std::size_t total) {
  return total == 0 ? 100 : static_cast<std::int64_t>(done * 100 / total);
}

std::string QueuedMessage(std::string_view domain, std::string_view profile) {
  return "Report queued: " + std::string(domain) + " (" + std::string(profile) + ")";
}

std::string StartedMessage(std::size_t total, std::string_view domain) {
  return "Audit started: " + std::to_string(total) + " checks for " + std::string(domain);
}

std::string CancelledBeforeStartMessage() { return "Audit cancelled before it started"; }

std::string StoppedMessage() { return "The service stopped before the audit finished"; }

void RunReport(const RunPlan& plan, RunTarget& target) {
  const std::size_t total = plan.checks.size();
  std::vector<engine::types::Result> results;
  // What is known but not yet handed over: it goes with the next step.
  Step pending;
  pending.events.push_back({kRunning, "", StartedMessage(total, plan.name.input), 0});
  const auto finish = [&](Progress last) {
    pending.events.push_back(std::move(last));
    pending.end = Summarize(plan.name.input, std::string(plan.profile), total, results);
    target.Write(std::move(pending));
  };
  // Ends the run early; false when it goes on.
  const auto interrupted = [&](Interruption why) {
    switch (why) {
      case Interruption::kNone:
        return false;
      case Interruption::kCancel:
        finish({kCancelled, "", "Audit cancelled after " + of(results.size(), total) + " checks",
                Percent(results.size(), total)});
        return true;
      case Interruption::kStop:
        if (!pending.events.empty()) target.Write(std::move(pending));
        target.Stop(results.size());
        return true;
      case Interruption::kLost:
        return true;
    }
    return true;
  };

  for (std::size_t i = 0; i < total; ++i) {
    if (interrupted(target.Interrupted())) return;
    const Check& check = *plan.checks[i];
    const std::string id(check.ID());
    pending.events.push_back(
        {kRunning, id, "Running check " + of(i + 1, total) + ": " + std::string(check.Title()),
         Percent(i, total)});
    target.Write(std::exchange(pending, Step{}));
    // Cancelled or stopped during the pause: this check does not run.
    target.Pause(plan.pause);
    if (interrupted(target.Interrupted())) return;
    auto result = RunCheck(check, plan.name, target.StopToken());
    if (interrupted(target.Interrupted())) return;
    if (!result) {
      finish({kFailed, "", "Check " + id + " could not run: " + result.error().message,
              Percent(i, total)});
      return;
    }
    const std::string verdict = text::AsciiUpper(result->Status);
    results.push_back(*result);
    pending.result = std::move(*result);
    pending.events.push_back({kRunning, id, "Check " + of(i + 1, total) + " " + id + ": " + verdict,
                              Percent(i + 1, total)});
  }
  // Every check has run: only a cancel that came meanwhile still counts.
  if (const Interruption why = target.Interrupted();
      why == Interruption::kCancel || why == Interruption::kLost) {
    interrupted(why);
    return;
  }

  std::size_t pass = 0, warn = 0, fail = 0;
  for (const auto& r : results) {
    pass += r.Status == protocol::check_status::kPass;
    warn += r.Status == protocol::check_status::kWarn;
    fail += r.Status == protocol::check_status::kFail;
  }
  finish({kCompleted, "",
          "Audit completed: " + std::to_string(pass) + " passed, " + std::to_string(warn) +
              " warnings, " + std::to_string(fail) + " failures",
          100});
}

}  // namespace service::reports
