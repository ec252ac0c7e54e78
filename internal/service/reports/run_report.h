#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/report_summary.h"
#include "engine/types/result.h"
#include "service/reports/domain.h"
#include "service/reports/profiles.h"

namespace service::reports {

// One event of a run, before the store stamps it with the report's ID and
// the time.
struct Progress {
  std::string_view status;  // a word of protocol::report_status
  std::string checkID;
  std::string message;
  std::int64_t percentage = 0;
};

// Why a run must end before its next step.
enum class Interruption {
  kNone,
  kCancel,  // a cancel reached the report: it ends "cancelled"
  kStop,    // the service is stopping
  kLost,    // another worker holds the report now (its claim ran out)
};

// What a run hands to its store in one go, as soon as it is known: the
// result of the check that has just run, if any, and the events that follow
// it, in order. With `end`, the report ends with the last event's status (a
// terminal one) and this summary. Steps that follow each other at once go
// together, so a database writes one transaction per check.
struct Step {
  std::optional<engine::types::Result> result;
  std::vector<Progress> events;
  std::optional<engine::types::ReportSummary> end;
};

// Where the report being run is kept: the memory store or a database. Called
// on the worker's thread only, one call at a time.
class RunTarget {
 public:
  virtual ~RunTarget() = default;
  virtual Interruption Interrupted() = 0;
  // Requested by a cancel and at shutdown, so the check in progress stops
  // looking.
  virtual std::stop_token StopToken() = 0;
  // Waits `pause`, or less once Interrupted() would not say kNone.
  virtual void Pause(std::chrono::milliseconds pause) = 0;
  // Keeps `step`: all of it or, when the report is no longer this run's,
  // nothing.
  virtual void Write(Step step) = 0;
  // The service stops after `done` checks: the store decides what becomes of
  // the report (the memory store fails it, a database queues it again).
  virtual void Stop(std::size_t done) = 0;
};

// What to run: the report's name and profile, its checks in order and the
// pause before each check (so that a person can follow the progress).
struct RunPlan {
  const DomainName& name;
  std::string_view profile;
  const CheckList& checks;
  std::chrono::milliseconds pause;
};

// Runs a report that its store has marked running, one check after another:
// the "Audit started" event, an event when a check starts and when it has
// finished, then the terminal event, "completed" or, when a check throws,
// "failed". A cancel
// ends it before its next check ("cancelled"); the outcome of a check
// stopped on its way is dropped, since it would pass a half-done lookup off
// as a finding. A worker thread; blocks as long as the checks do.
void RunReport(const RunPlan& plan, RunTarget& target);

// The event texts the stores publish themselves, and the progress of `done`
// of `total` checks in per cent. Any thread.
std::string QueuedMessage(std::string_view domain, std::string_view profile);
std::string StartedMessage(std::size_t total, std::string_view domain);
std::string CancelledBeforeStartMessage();
std::string StoppedMessage();
std::int64_t Percent(std::size_t done, std::size_t total);

}  // namespace service::reports
