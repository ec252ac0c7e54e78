#include "service/reports/memory_store.h"

#include <iterator>
#include <mutex>
#include <utility>

#include "protocol/words.h"

namespace service::reports {
namespace {

class ReportSubscription final : public Subscription {
 public:
  ReportSubscription(std::shared_ptr<Report> report, std::function<void()> changed)
      : report_(std::move(report)) {
    std::lock_guard lock(report_->mu);
    at_ = report_->watchers.insert(report_->watchers.end(), std::move(changed));
  }
  ~ReportSubscription() override {
    std::lock_guard lock(report_->mu);
    report_->watchers.erase(at_);
  }

 private:
  std::shared_ptr<Report> report_;
  std::list<std::function<void()>>::iterator at_;
};

}  // namespace

MemoryStore::MemoryStore(Retention retention, std::size_t workers,
                         std::chrono::milliseconds checkDelay, CheckFactory checks)
    : checks_(std::move(checks)), store_(retention), runner_(workers, checkDelay) {}

MemoryStore::~MemoryStore() { Close(); }

wire::Expected<client::ReportDetail> MemoryStore::Queue(DomainName name, std::string profile) {
  auto checks = checks_(profile);
  if (!checks) return wire::Fail(wire::ErrorKind::kInvalidInput, "unknown profile");
  auto report = store_.Create(std::move(name), std::move(profile), std::move(*checks));
  if (!report) return std::unexpected(report.error());
  // The snapshot is taken before a worker can start it, so it reads "queued".
  client::ReportDetail queued = (*report)->Snapshot();
  runner_.Enqueue(*report);
  return queued;
}

wire::Expected<std::optional<client::ReportDetail>> MemoryStore::Get(std::string_view id) const {
  const auto report = store_.Find(id);
  if (!report) return std::nullopt;
  return report->Snapshot();
}

wire::Expected<std::optional<CancelOutcome>> MemoryStore::Cancel(std::string_view id) {
  const auto report = store_.Find(id);
  if (!report) return std::nullopt;
  CancelOutcome out;
  out.cancelled = reports::Cancel(*report);
  out.id = report->id;
  out.status = report->Snapshot().Status;
  return out;
}

wire::Expected<std::optional<EventPage>> MemoryStore::Events(std::string_view id,
                                                             std::size_t from) const {
  const auto report = store_.Find(id);
  if (!report) return std::nullopt;
  EventPage page;
  std::lock_guard lock(report->mu);
  const auto& all = report->events;
  if (from < all.size()) {
    page.events.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  }
  page.next = std::max(from, all.size());
  page.ended =
      report->closed || (!all.empty() && protocol::report_status::IsTerminal(all.back().Status));
  return page;
}

std::unique_ptr<Subscription> MemoryStore::Follow(std::string_view id,
                                                  std::function<void()> changed) {
  auto report = store_.Find(id);
  if (!report) return nullptr;
  return std::make_unique<ReportSubscription>(std::move(report), std::move(changed));
}

wire::Expected<std::optional<std::vector<client::ReportDetail>>> MemoryStore::List(
    std::size_t limit, std::string_view before) const {
  return store_.List(limit, before);
}

void MemoryStore::Close() {
  store_.Close();
  runner_.Stop();
}

}  // namespace service::reports
