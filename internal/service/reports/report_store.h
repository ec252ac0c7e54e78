#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/records.h"
#include "queue/progress_event.h"
#include "service/reports/domain.h"
#include "service/reports/profiles.h"
#include "wire/error.h"

namespace service::reports {

// Makes the checks of a report of `profile`, in the order they run; nullopt
// for a profile the service does not know. A store calls it when a report is
// queued and, for a database, again on the instance that runs it. Any thread.
using CheckFactory = std::function<std::optional<CheckList>(std::string_view profile)>;

// How long reports are kept: past `reports` reports the oldest finished ones
// go, and finished reports older than `days` go. Queued and running reports
// are never deleted; when `reports` of them are unfinished, new ones are
// refused.
struct Retention {
  std::size_t reports = 10'000;
  int days = 30;
};

// What a cancel request did to a report.
struct CancelOutcome {
  std::string id;
  std::string status;      // the report's status after the request
  bool cancelled = false;  // the report is, or will be, cancelled
};

// A report's events from one sequence number on. Sequence numbers count a
// report's events from 0 in the order they were published.
struct EventPage {
  std::vector<queue::ProgressEvent> events;
  std::size_t next = 0;  // the sequence number of the event after `events`
  bool ended = false;    // nothing will follow: the report is finished or the store closed
};

// Ends a Follow when destroyed: once the destructor has returned, its
// function is not called again.
class Subscription {
 public:
  virtual ~Subscription() = default;
};

// The reports as the HTTP layer sees them: queue, get, cancel, follow and
// list. Calls that read or write the store fail with the store's error when
// it cannot be reached; nullopt means an unknown report. Thread-safe.
class ReportStore {
 public:
  virtual ~ReportStore() = default;

  // The store's kind as health names it: "memory", "sqlite", "postgresql".
  virtual std::string_view Database() const = 0;

  // Whether an operation may wait (on a disk, a database). The HTTP layer
  // then calls them all from threads of their own, never from an event
  // loop; a store that answers from memory at once says false.
  virtual bool MayBlock() const = 0;

  // Queues a report of `name` under `profile` and returns it as queued, once
  // it is kept (a 202 is sent only then). Fails with kInvalidInput for a
  // profile the check factory does not know, with kLimit when too many
  // reports are unfinished, and otherwise when the store is closed or cannot
  // be written.
  virtual wire::Expected<client::ReportDetail> Queue(DomainName name, std::string profile) = 0;
  // The report as it stands.
  virtual wire::Expected<std::optional<client::ReportDetail>> Get(std::string_view id) const = 0;
  // Asks the report to stop wherever it runs: a queued report is cancelled
  // at once; a running one before its next check, and the check in progress
  // is told to stop (its outcome is dropped); a finished one is left as it is.
  virtual wire::Expected<std::optional<CancelOutcome>> Cancel(std::string_view id) = 0;
  // The events of report `id` from sequence number `from` on.
  virtual wire::Expected<std::optional<EventPage>> Events(std::string_view id,
                                                          std::size_t from) const = 0;
  // Calls `changed` whenever report `id` may have published an event and
  // when the store closes, until the subscription is destroyed; nullptr for a
  // report a store knows to be unknown (a database store does not look: its
  // Events tells). `changed` runs on the publishing thread and must return
  // at once without calling into the store (it posts a wake-up, no more).
  virtual std::unique_ptr<Subscription> Follow(std::string_view id,
                                               std::function<void()> changed) = 0;
  // At most `limit` reports, newest first (created_at descending, then ID
  // descending), without their checks; with `before`, those that follow
  // that report in this order. nullopt when `before` names no report.
  virtual wire::Expected<std::optional<std::vector<client::ReportDetail>>> List(
      std::size_t limit, std::string_view before) const = 0;
  // Refuses new reports, ends every stream (their pages say `ended`) and
  // stops the workers after their current check. Idempotent.
  virtual void Close() = 0;
};

}  // namespace service::reports
