#include "service/reports/report.h"

#include <utility>

#include "protocol/words.h"
#include "wire/time.h"

namespace service::reports {

Report::Report(std::string reportID, DomainName domain, std::string profile, CheckList list)
    : id(std::move(reportID)), name(std::move(domain)), checks(std::move(list)) {
  detail.ID = id;
  detail.Domain = name.input;
  detail.Profile = std::move(profile);
  detail.Status = std::string(protocol::report_status::kQueued);
  detail.CreatedAt = wire::Time::NowUTC();
}

void Report::PublishLocked(std::string status, std::string checkID, std::string message,
                           std::int64_t percentage) {
  queue::ProgressEvent e;
  e.ReportID = id;
  e.Status = std::move(status);
  e.CheckID = std::move(checkID);
  e.Message = std::move(message);
  e.Percentage = percentage;
  e.Timestamp = wire::Time::NowUTC();
  events.push_back(std::move(e));
  NotifyLocked();
}

void Report::NotifyLocked() {
  changed.notify_all();
  for (const auto& watcher : watchers) watcher();
}

void Report::FinishLocked(std::string_view status, std::string message, std::int64_t percentage,
                          engine::types::ReportSummary summary) {
  detail.Summary = std::move(summary);
  detail.Status = std::string(status);
  detail.CompletedAt = wire::Time::NowUTC();
  PublishLocked(std::string(status), "", std::move(message), percentage);
}

client::ReportDetail Report::Snapshot() const {
  std::lock_guard lock(mu);
  return detail;
}

client::ReportDetail Report::Heading() const {
  std::lock_guard lock(mu);
  client::ReportDetail out;
  out.ID = detail.ID;
  out.Domain = detail.Domain;
  out.Profile = detail.Profile;
  out.Status = detail.Status;
  out.Summary = detail.Summary;
  out.CreatedAt = detail.CreatedAt;
  out.StartedAt = detail.StartedAt;
  out.CompletedAt = detail.CompletedAt;
  return out;
}

}  // namespace service::reports
