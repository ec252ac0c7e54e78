#include "service/reports/store.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "protocol/words.h"
#include "service/reports/report_id.h"
#include "service/reports/run_report.h"

namespace service::reports {
namespace {

bool finished(const Report& r) {
  std::lock_guard lock(r.mu);
  return protocol::report_status::IsTerminal(r.detail.Status);
}

std::int64_t cutoff(int days) {
  using namespace std::chrono;
  return wire::Time::NowUTC().UnixNanos() -
         duration_cast<nanoseconds>(std::chrono::days(days)).count();
}

}  // namespace

Store::Store(Retention retention) : retention_(retention), random_(std::random_device{}()) {}

void Store::pruneLocked() {
  const std::int64_t oldest = cutoff(retention_.days);
  // Creation order is the order of age: only the front can be too old.
  for (auto it = order_.begin(); it != order_.end();) {
    const auto& r = byID_.at(*it);
    if (r->detail.CreatedAt.UnixNanos() >= oldest) break;  // set once, read without mu
    if (finished(*r)) {
      it = eraseLocked(it);
    } else {
      ++it;
    }
  }
  if (byID_.size() < std::max<std::size_t>(retention_.reports, 1)) return;
  const auto it = std::find_if(order_.begin(), order_.end(),
                               [&](const std::string& id) { return finished(*byID_.at(id)); });
  if (it == order_.end()) return;
  eraseLocked(it);
}

std::deque<std::string>::iterator Store::eraseLocked(std::deque<std::string>::iterator at) {
  const auto found = byID_.find(*at);
  newest_.erase({found->second->detail.CreatedAt.UnixNanos(), found->second->id});
  byID_.erase(found);
  return order_.erase(at);
}

wire::Expected<std::shared_ptr<Report>> Store::Create(DomainName name, std::string profile,
                                                      CheckList checks) {
  std::lock_guard lock(mu_);
  if (closed_) return wire::Fail("the service is shutting down");
  pruneLocked();
  const std::size_t limit = std::max<std::size_t>(retention_.reports, 1);
  if (byID_.size() >= limit) {
    return wire::Fail(wire::ErrorKind::kLimit, "too many reports in progress (" +
                                                   std::to_string(limit) +
                                                   "); try again when some have finished");
  }
  std::string id;
  do {
    id = NewReportID(random_);
  } while (byID_.contains(id));
  auto report = std::make_shared<Report>(std::move(id), std::move(name), std::move(profile),
                                         std::move(checks));
  {
    std::lock_guard rl(report->mu);
    report->PublishLocked(std::string(protocol::report_status::kQueued), "",
                          QueuedMessage(report->detail.Domain, report->detail.Profile), 0);
  }
  newest_.emplace(ListKey{report->detail.CreatedAt.UnixNanos(), report->id}, report.get());
  byID_.emplace(report->id, report);
  order_.push_back(report->id);
  return report;
}

std::shared_ptr<Report> Store::Find(std::string_view id) const {
  std::lock_guard lock(mu_);
  const auto it = byID_.find(std::string(id));
  return it == byID_.end() ? nullptr : it->second;
}

std::optional<std::vector<client::ReportDetail>> Store::List(std::size_t limit,
                                                             std::string_view before) const {
  std::lock_guard lock(mu_);
  auto from = newest_.begin();
  if (!before.empty()) {
    const auto it = byID_.find(std::string(before));
    if (it == byID_.end()) return std::nullopt;
    from = newest_.upper_bound({it->second->detail.CreatedAt.UnixNanos(), it->second->id});
  }
  std::vector<client::ReportDetail> out;
  out.reserve(std::min(limit, byID_.size()));
  for (auto at = from; at != newest_.end() && out.size() < limit; ++at) {
    out.push_back(at->second->Heading());
  }
  return out;
}

void Store::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  for (auto& [id, r] : byID_) {
    std::lock_guard rl(r->mu);
    r->closed = true;
    r->stop.request_stop();
    r->NotifyLocked();
  }
}

std::size_t Store::Size() const {
  std::lock_guard lock(mu_);
  return byID_.size();
}

}  // namespace service::reports
