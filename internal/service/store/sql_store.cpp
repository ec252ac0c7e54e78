#include "service/store/sql_store.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "protocol/words.h"
#include "service/reports/report_id.h"
#include "service/reports/run_report.h"
#include "service/reports/summary.h"
#include "service/store/migrations.h"
#include "service/store/queries.h"
#include "service/store/sql_store_parts.h"
#include "text/hex.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace service::store {

namespace q = queries;
using namespace parts;  // NOLINT(google-build-using-namespace)
using protocol::report_status::kCancelled;
using protocol::report_status::kFailed;
using protocol::report_status::kQueued;
using protocol::report_status::kRunning;
using reports::Progress;

class SqlStore::Watch final : public reports::Subscription {
 public:
  Watch(SqlStore& store, std::string id, std::function<void()> changed)
      : s_(store), id_(std::move(id)) {
    std::lock_guard lock(s_.watchMu_);
    auto& list = s_.watchers_[id_];
    at_ = list.insert(list.end(), std::move(changed));
  }
  ~Watch() override {
    std::lock_guard lock(s_.watchMu_);
    auto it = s_.watchers_.find(id_);
    it->second.erase(at_);
    if (it->second.empty()) s_.watchers_.erase(it);
  }

 private:
  SqlStore& s_;
  const std::string id_;
  Watchers::iterator at_;
};

SqlStore::SqlStore(std::unique_ptr<store::Database> db, SqlStoreOptions options)
    : db_(std::move(db)),
      options_(std::move(options)),
      instance_(instanceName()),
      random_(std::random_device{}()) {}

wire::Expected<std::unique_ptr<SqlStore>> SqlStore::Open(std::unique_ptr<store::Database> db,
                                                         SqlStoreOptions options) {
  if (auto migrated = Migrate(*db); !migrated) return std::unexpected(storeError(migrated.error()));
  std::unique_ptr<SqlStore> s(new SqlStore(std::move(db), std::move(options)));
  if (s->db_->Exclusive()) {
    // No other instance can hold them: what an earlier run left running
    // runs again now.
    const Call expire{&q::kExpireAll, {}};
    if (auto expired = s->db_->Batch(Durability::kRelaxed, {&expire, 1}); !expired) {
      return std::unexpected(storeError(expired.error()));
    }
  }
  s->prune();
  SqlStore* raw = s.get();
  s->db_->Listen([raw](Channel c, std::string_view id) { raw->news(c, id); },
                 [raw] {
                   raw->wakeAll();
                   raw->signalWorkers();
                 });
  s->maintenance_ = std::jthread([raw](std::stop_token stop) { raw->maintain(stop); });
  for (std::size_t i = 0; i < s->options_.workers; ++i) {
    s->workers_.emplace_back([raw](std::stop_token stop) { raw->work(stop); });
  }
  return s;
}

SqlStore::~SqlStore() { Close(); }

wire::Expected<client::ReportDetail> SqlStore::Queue(reports::DomainName name,
                                                     std::string profile) {
  const auto checks = options_.checks(profile);
  if (!checks) return wire::Fail(wire::ErrorKind::kInvalidInput, "unknown profile");
  if (closed_) return wire::Fail("the service is shutting down");
  client::ReportDetail d;
  d.Domain = name.input;
  d.Profile = std::move(profile);
  d.Status = std::string(kQueued);
  d.CreatedAt = wire::Time::NowUTC();
  const auto total = static_cast<std::int64_t>(checks->size());
  const auto limit =
      static_cast<std::int64_t>(std::max<std::size_t>(options_.retention.reports, 1));
  const std::int64_t created = d.CreatedAt.UnixNanos();
  // IDs are random: one already taken is drawn again.
  for (int attempt = 0;; ++attempt) {
    {
      std::lock_guard lock(randomMu_);
      d.ID = reports::NewReportID(random_);
    }
    const std::string body =
        eventBody(d.ID, {kQueued, "", reports::QueuedMessage(d.Domain, d.Profile), 0});
    const Call calls[] = {
        {&q::kInsertReport, {d.ID, d.Domain, d.Profile, created, total, limit}},
        {&q::kInsertFirstEvent, {d.ID, body, created}},
    };
    auto queued = db_->Batch(Durability::kDurable, calls);
    if (!queued) return std::unexpected(storeError(queued.error()));
    if (queued->at(0).changes == 1) break;
    auto unfinished = readOne(*db_, q::kCountUnfinished, {});
    if (!unfinished) return std::unexpected(storeError(unfinished.error()));
    if ((!unfinished->rows.empty() && Integer(unfinished->rows.front(), 0) >= limit) ||
        attempt == 3) {
      return wire::Fail(wire::ErrorKind::kLimit, "too many reports in progress (" +
                                                     std::to_string(limit) +
                                                     "); try again when some have finished");
    }
  }
  signalWorkers();
  db_->Notify(Channel::kQueue, "");
  return d;
}

wire::Expected<std::optional<client::ReportDetail>> SqlStore::Get(std::string_view id) const {
  if (!reports::IsReportID(id)) return std::nullopt;
  auto lease = db_->Read();
  if (!lease) return std::unexpected(storeError(lease.error()));
  auto row = (*lease)->Run(q::kGetReport, {id});
  if (!row) return std::unexpected(storeError(row.error()));
  if (row->rows.empty()) return std::nullopt;
  client::ReportDetail d = detailOf(row->rows.front());
  auto checks = (*lease)->Run(q::kGetChecks, {id});
  if (!checks) return std::unexpected(storeError(checks.error()));
  for (const Row& r : checks->rows) {
    engine::types::Result result;
    if (wire::ReadPayload(Text(r, 0), result)) d.Checks.push_back(std::move(result));
  }
  return d;
}

wire::Expected<std::optional<reports::CancelOutcome>> SqlStore::Cancel(std::string_view id) {
  if (!reports::IsReportID(id)) return std::nullopt;
  std::optional<reports::CancelOutcome> out;
  bool ended = false;  // here and now
  auto done = db_->Transact(Durability::kDurable, [&](Connection& c) -> wire::Expected<void> {
    out.reset();
    auto picked = c.Run(q::kCancelPick, {id});
    if (!picked) return std::unexpected(picked.error());
    if (picked->rows.empty()) return {};
    const Row& row = picked->rows.front();
    out = reports::CancelOutcome{std::string(id), Text(row, 0), false};
    if (out->status == kQueued) {
      const auto summary = reports::Summarize(Text(row, 1), Text(row, 2),
                                              static_cast<std::size_t>(Integer(row, 3)), {});
      const std::string body = wire::WriteRecord(summary);
      auto finished = c.Run(q::kCancelQueued, {id, nowNanos(), body, kCancelled});
      if (!finished) return std::unexpected(finished.error());
      const std::string event =
          eventBody(id, {kCancelled, "", reports::CancelledBeforeStartMessage(), 0});
      auto put = c.Run(q::kInsertEvent, {id, Integer(finished->rows.at(0), 0), event});
      if (!put) return std::unexpected(put.error());
      out->status = std::string(kCancelled);
      out->cancelled = true;
      ended = true;
    } else if (out->status == kRunning) {
      if (auto asked = c.Run(q::kRequestCancel, {id}); !asked) {
        return std::unexpected(asked.error());
      }
      out->cancelled = true;
    } else {
      out->cancelled = out->status == kCancelled;
    }
    return {};
  });
  if (!done) return std::unexpected(storeError(done.error()));
  if (ended) published(out->id);
  // A running report's worker stops before its next check: here at once,
  // on another instance through the news (and its heartbeat, should news be
  // lost).
  if (out && out->status == kRunning && !cancelLocal(id)) db_->Notify(Channel::kCancel, id);
  return out;
}

wire::Expected<std::optional<reports::EventPage>> SqlStore::Events(std::string_view id,
                                                                   std::size_t from) const {
  if (!reports::IsReportID(id)) return std::nullopt;
  auto rows = readOne(*db_, q::kGetEvents, {id, static_cast<std::int64_t>(from)});
  if (!rows) return std::unexpected(storeError(rows.error()));
  if (rows->rows.empty()) return std::nullopt;
  reports::EventPage page;
  page.next = from;
  for (const Row& r : rows->rows) {
    if (!r.at(1)) continue;  // no event from `from` on
    queue::ProgressEvent e;
    if (wire::ReadPayload(Text(r, 2), e)) page.events.push_back(std::move(e));
    page.next = static_cast<std::size_t>(Integer(r, 1)) + 1;
  }
  page.ended = closed_ || protocol::report_status::IsTerminal(Text(rows->rows.front(), 0));
  return page;
}

std::unique_ptr<reports::Subscription> SqlStore::Follow(std::string_view id,
                                                        std::function<void()> changed) {
  return std::make_unique<Watch>(*this, std::string(id), std::move(changed));
}

wire::Expected<std::optional<std::vector<client::ReportDetail>>> SqlStore::List(
    std::size_t limit, std::string_view before) const {
  const auto most = static_cast<std::int64_t>(limit);
  wire::Expected<Result> rows = Result{};
  if (before.empty()) {
    rows = readOne(*db_, q::kListNewest, {most});
  } else {
    if (!reports::IsReportID(before)) return std::nullopt;
    auto lease = db_->Read();
    if (!lease) return std::unexpected(storeError(lease.error()));
    auto key = (*lease)->Run(q::kListKey, {before});
    if (!key) return std::unexpected(storeError(key.error()));
    if (key->rows.empty()) return std::nullopt;
    rows = (*lease)->Run(q::kListBefore, {most, Integer(key->rows.front(), 0), before});
  }
  if (!rows) return std::unexpected(storeError(rows.error()));
  std::vector<client::ReportDetail> out;
  out.reserve(rows->rows.size());
  for (const Row& r : rows->rows) out.push_back(detailOf(r));
  return out;
}

void SqlStore::Close() {
  if (closed_.exchange(true)) return;
  wakeAll();
  {
    std::lock_guard lock(runMu_);
    for (auto& [id, run] : runs_) {
      std::lock_guard rl(run->mu);
      run->stop.request_stop();
      run->cv.notify_all();
    }
  }
  for (auto& w : workers_) w.request_stop();
  signalWorkers();
  queueCv_.notify_all();
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
  maintenance_.request_stop();
  if (maintenance_.joinable()) maintenance_.join();
  db_->Close();
}

void SqlStore::published(const std::string& id) {
  wake(id);
  db_->Notify(Channel::kEvents, id);
}

void SqlStore::wake(std::string_view id) {
  std::lock_guard lock(watchMu_);
  const auto it = watchers_.find(std::string(id));
  if (it == watchers_.end()) return;
  for (const auto& changed : it->second) changed();
}

void SqlStore::wakeAll() {
  std::lock_guard lock(watchMu_);
  for (const auto& [id, list] : watchers_) {
    for (const auto& changed : list) changed();
  }
}

void SqlStore::signalWorkers() {
  {
    std::lock_guard lock(queueMu_);
    ++queueSignals_;
  }
  queueCv_.notify_one();
}

bool SqlStore::cancelLocal(std::string_view id) {
  std::shared_ptr<LocalRun> run;
  {
    std::lock_guard lock(runMu_);
    const auto it = runs_.find(std::string(id));
    if (it == runs_.end()) return false;
    run = it->second;
  }
  std::lock_guard lock(run->mu);
  run->cancel = true;
  run->stop.request_stop();
  run->cv.notify_all();
  return true;
}

void SqlStore::news(Channel channel, std::string_view id) {
  switch (channel) {
    case Channel::kEvents:
      wake(id);
      break;
    case Channel::kQueue:
      signalWorkers();
      break;
    case Channel::kCancel:
      cancelLocal(id);
      break;
  }
}

}  // namespace service::store
