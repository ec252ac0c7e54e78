#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "client/records.h"
#include "engine/types/report_summary.h"
#include "queue/progress_event.h"
#include "service/reports/domain.h"
#include "service/reports/profiles.h"

namespace service::reports {

// One report and its published events. Every member is guarded by `mu`;
// `changed` and the watchers are notified whenever an event is published or
// the report is closed.
struct Report {
  Report(std::string id, DomainName name, std::string profile, CheckList checks);

  const std::string id;
  const DomainName name;
  const CheckList checks;

  mutable std::mutex mu;
  std::condition_variable changed;
  client::ReportDetail detail;               // guarded by mu
  std::vector<queue::ProgressEvent> events;  // guarded by mu; ends with the terminal event
  bool cancelRequested = false;              // guarded by mu
  bool closed = false;                       // the service is shutting down; guarded by mu
  // Called under mu by NotifyLocked; each returns at once (it posts a
  // wake-up to an event stream). Guarded by mu.
  std::list<std::function<void()>> watchers;
  // Requested with cancelRequested or closed, so a running check stops
  // looking; thread-safe on its own.
  std::stop_source stop;

  // Appends an event stamped with the report ID and the time, and wakes the
  // streams. Caller holds mu.
  void PublishLocked(std::string status, std::string checkID, std::string message,
                     std::int64_t percentage);

  // Sets the terminal status, the summary and the completion time, and
  // publishes the terminal event. Caller holds mu.
  void FinishLocked(std::string_view status, std::string message, std::int64_t percentage,
                    engine::types::ReportSummary summary);

  // Wakes the threads waiting on `changed` and calls every watcher. Caller
  // holds mu.
  void NotifyLocked();

  // A copy of the report as it stands. Takes mu.
  client::ReportDetail Snapshot() const;
  // The same without its checks, for a list. Takes mu.
  client::ReportDetail Heading() const;
};

}  // namespace service::reports
