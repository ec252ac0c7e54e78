#include "clientui/audit_task.h"

#include <utility>

namespace clientui {

void runAudit(const AuditJob& job, const Delivery& deliver, const AuditUpdates& updates) {
  auto queued = job.client->CreateReport(job.ctx, job.domain, job.profile);
  if (!queued) {
    deliver([f = updates.queueFailed, error = queued.error()] { f(error); });
    return;
  }
  const std::string id = queued->ID;
  // Stored before anything is posted, so a Cancel pressed after the queued
  // message appears always finds this report.
  job.reportID->set(id);
  deliver([f = updates.queued, id] { f(id); });

  // One post per event, never merged: the interface thread does the small
  // widget change, the task only copies and posts (the stream reuses its
  // record for the next line).
  const client::Client::EventCallback onEvent = [&deliver,
                                                 &updates](const queue::ProgressEvent& event) {
    deliver([f = updates.event, event] { f(event); });
  };
  // Every end of the stream (terminal status, end of body, error, Cancel)
  // leads on to the final fetch; a stream error shows nothing.
  (void)job.client->StreamReportEvents(job.ctx, id, onEvent);

  auto report = job.client->GetReport(context::Context::Background(), id);
  deliver([f = updates.final, report = std::move(report)] { f(report); });
}

}  // namespace clientui
