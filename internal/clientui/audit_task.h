#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/client.h"
#include "clientui/background.h"
#include "clientui/report_id_slot.h"
#include "context/context.h"
#include "queue/progress_event.h"
#include "wire/error.h"

namespace clientui {

// What the Run handler hands to one audit task.
struct AuditJob {
  client::ClientHandle client;
  std::string domain;    // trimmed
  std::string profile;   // one of protocol::profile::kAll
  context::Context ctx;  // the audit's context; Cancel ends it
  std::shared_ptr<ReportIdSlot> reportID;
};

// The interface-thread steps of one audit. The task delivers every call, in
// this order: queueFailed alone, or queued, one event per progress event,
// then final.
struct AuditUpdates {
  std::function<void(const wire::Error&)> queueFailed;
  std::function<void(const std::string& id)> queued;
  std::function<void(const queue::ProgressEvent&)> event;
  std::function<void(const wire::Expected<client::ReportDetail>&)> final;
};

// Runs one audit on the calling thread (a background task): CreateReport
// under the job's context, then StreamReportEvents (its outcome ignored),
// then GetReport under the root context so Cancel never interrupts the
// final fetch. Hands every update to `deliver`. Returns when the last update
// has been delivered; never waits for an update to run. Any thread but the
// interface thread.
void runAudit(const AuditJob& job, const Delivery& deliver, const AuditUpdates& updates);

}  // namespace clientui
