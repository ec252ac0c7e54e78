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

// The reports as the HTTP layer sees them: queue, get, cancel and follow.
// Thread-safe.
class ReportStore {
 public:
  virtual ~ReportStore() = default;

  // Whether an operation may wait (on a disk, a database). The HTTP layer
  // then calls them all from threads of their own, never from an event
  // loop; a store that answers from memory at once says false.
  virtual bool MayBlock() const = 0;

  // Queues a report that will run `checks` and returns it as queued, once it
  // is kept (a 202 is sent only then). Fails when too many reports are
  // unfinished or the store is closed.
  virtual wire::Expected<client::ReportDetail> Queue(DomainName name, std::string profile,
                                                     CheckList checks) = 0;
  // The report as it stands, or nullopt for an unknown ID.
  virtual std::optional<client::ReportDetail> Get(std::string_view id) const = 0;
  // Asks the report to stop (see reports::Cancel); nullopt for an unknown ID.
  virtual std::optional<CancelOutcome> Cancel(std::string_view id) = 0;
  // The events of report `id` from sequence number `from` on; nullopt for an
  // unknown ID.
  virtual std::optional<EventPage> Events(std::string_view id, std::size_t from) const = 0;
  // Calls `changed` whenever report `id` publishes an event and when the
  // store closes, until the subscription is destroyed; nullptr for an
  // unknown ID. `changed` runs on the publishing thread and must return at
  // once without calling into the store (it posts a wake-up, no more).
  virtual std::unique_ptr<Subscription> Follow(std::string_view id,
                                               std::function<void()> changed) = 0;
  // Refuses new reports, ends every stream (their pages say `ended`) and
  // stops the workers after their current check. Idempotent.
  virtual void Close() = 0;
};

}  // namespace service::reports
