#include "service/reports/store.h"

#include <algorithm>

#include "protocol/words.h"
#include "text/hex.h"

namespace service::reports {

Store::Store(std::size_t limit)
    : limit_(std::max<std::size_t>(limit, 1)), random_(std::random_device{}()) {}

std::string Store::newID() {
  while (true) {
    std::uint64_t v = random_();
    std::string id = "rpt_";
    for (int i = 0; i < 16; ++i, v >>= 4) id.push_back(text::HexDigit(static_cast<unsigned>(v)));
    if (!byID_.contains(id)) return id;
  }
}

wire::Expected<std::shared_ptr<Report>> Store::Create(DomainName name, std::string profile,
                                                      CheckList checks) {
  std::lock_guard lock(mu_);
  if (closed_) return wire::Fail("the service is shutting down");
  if (byID_.size() >= limit_) {
    // Drop the oldest finished report.
    auto it = std::find_if(order_.begin(), order_.end(), [&](const std::string& id) {
      const auto& r = byID_.at(id);
      std::lock_guard rl(r->mu);
      return protocol::report_status::IsTerminal(r->detail.Status);
    });
    if (it == order_.end()) {
      return wire::Fail("too many reports in progress (" + std::to_string(limit_) +
                        "); try again when some have finished");
    }
    byID_.erase(*it);
    order_.erase(it);
  }
  auto report =
      std::make_shared<Report>(newID(), std::move(name), std::move(profile), std::move(checks));
  {
    std::lock_guard rl(report->mu);
    report->PublishLocked(
        std::string(protocol::report_status::kQueued), "",
        "Report queued: " + report->detail.Domain + " (" + report->detail.Profile + ")", 0);
  }
  byID_.emplace(report->id, report);
  order_.push_back(report->id);
  return report;
}

std::shared_ptr<Report> Store::Find(std::string_view id) const {
  std::lock_guard lock(mu_);
  const auto it = byID_.find(std::string(id));
  return it == byID_.end() ? nullptr : it->second;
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
