#include "service/store/sql_store.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "protocol/words.h"
#include "service/reports/report_id.h"
#include "service/reports/run_report.h"
#include "service/reports/summary.h"
#include "service/store/migrations.h"
#include "service/store/queries.h"
#include "text/hex.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace service::store {

namespace q = queries;
using protocol::report_status::kCancelled;
using protocol::report_status::kFailed;
using protocol::report_status::kQueued;
using protocol::report_status::kRunning;
using reports::Progress;

struct SqlStore::Claim {
  std::string id;
  std::string domain;
  std::string profile;
  std::int64_t attempt = 0;
  bool cancel = false;  // asked for before the claim
  std::optional<reports::CheckList> checks;
  std::optional<reports::DomainName> name;
};

namespace {

// An idle worker looks for reports whose claim ran out this often (news of
// a queued report wakes it sooner).
constexpr std::chrono::milliseconds kClaimPoll{1000};
// After a failed claim, a worker waits this long before the next attempt.
constexpr std::chrono::milliseconds kRetryPause{1000};

std::int64_t nowNanos() { return wire::Time::NowUTC().UnixNanos(); }

std::string eventBody(std::string_view id, const Progress& p) {
  queue::ProgressEvent e;
  e.ReportID = std::string(id);
  e.Status = std::string(p.status);
  e.CheckID = p.checkID;
  e.Message = p.message;
  e.Percentage = p.percentage;
  e.Timestamp = wire::Time::NowUTC();
  return wire::WriteRecord(e);
}

std::string instanceName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::random_device random;
  std::string tag;
  for (unsigned v = random(), i = 0; i < 6; ++i, v >>= 4) tag.push_back(text::HexDigit(v));
  return std::string(*host ? host : "host") + "-" + std::to_string(getpid()) + "-" + tag;
}

std::optional<wire::Time> optionalTime(const Row& row, std::size_t i) {
  if (i >= row.size() || !row[i]) return std::nullopt;
  return wire::Time::FromUnixNanos(Integer(row, i));
}

// A report of a row of kGetReport or a list: id, domain, profile, status,
// created, started, completed, summary.
client::ReportDetail detailOf(const Row& row) {
  client::ReportDetail d;
  d.ID = Text(row, 0);
  d.Domain = Text(row, 1);
  d.Profile = Text(row, 2);
  d.Status = Text(row, 3);
  d.CreatedAt = wire::Time::FromUnixNanos(Integer(row, 4));
  d.StartedAt = optionalTime(row, 5);
  d.CompletedAt = optionalTime(row, 6);
  if (row.size() > 7 && row[7]) {
    engine::types::ReportSummary s;
    if (wire::ReadPayload(*row[7], s)) d.Summary = std::move(s);
  }
  return d;
}

// Runs `statement` on a connection of `db`; for the reading calls.
wire::Expected<Result> readOne(store::Database& db, const Statement& statement,
                               std::initializer_list<Value> params) {
  auto lease = db.Read();
  if (!lease) return std::unexpected(lease.error());
  return (*lease)->Run(statement, params);
}

wire::Error storeError(const wire::Error& e) { return wire::Wrap("report store: ", e); }

}  // namespace

// The run of one claimed report as RunReport sees it: every write is one
// transaction under the claim, and once the claim is gone nothing more is
// written.
class SqlStore::Target final : public reports::RunTarget {
 public:
  Target(SqlStore& store, const Claim& claim, std::shared_ptr<LocalRun> run)
      : s_(store), claim_(claim), run_(std::move(run)) {}

  reports::Interruption Interrupted() override {
    std::lock_guard lock(run_->mu);
    if (run_->lost) return reports::Interruption::kLost;
    if (run_->cancel) return reports::Interruption::kCancel;
    if (s_.closed_) return reports::Interruption::kStop;
    return reports::Interruption::kNone;
  }
  std::stop_token StopToken() override { return run_->stop.get_token(); }
  void Pause(std::chrono::milliseconds pause) override {
    std::unique_lock lock(run_->mu);
    run_->cv.wait_for(lock, pause, [&] { return run_->cancel || run_->lost || s_.closed_; });
  }
  void Write(reports::Step step) override {
    if (step.events.empty()) return;
    auto w = writes();
    const auto n = static_cast<std::int64_t>(step.events.size());
    w->calls.push_back(next(*w, n));
    if (step.result) {
      const std::string_view check = w->Keep(wire::WriteRecord(*step.result));
      w->calls.push_back(claimed(*w, q::kClaimedCheck, {position_++, check}));
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const std::string_view body =
          w->Keep(eventBody(claim_.id, step.events[static_cast<std::size_t>(i)]));
      w->calls.push_back(claimed(*w, q::kClaimedEvent, {n - i, body}));
    }
    if (step.end) {
      const std::string_view summary = w->Keep(wire::WriteRecord(*step.end));
      const std::string_view status = w->Keep(std::string(step.events.back().status));
      w->calls.push_back(claimed(*w, q::kEnd, {status, nowNanos(), summary}));
    }
    submit(std::move(w), false);
  }

  // The instance stops: back to the queue, for another instance or the next
  // start to run from its first check.
  void Stop(std::size_t) override {
    auto w = writes();
    const std::string_view body = w->Keep(eventBody(
        claim_.id, {kQueued, "",
                    "Audit queued again: the service instance running it stopped; it runs again "
                    "from its first check",
                    0}));
    w->calls = {next(*w, 1), claimed(*w, q::kClaimedChecksGone, {}),
                claimed(*w, q::kClaimedEvent, {std::int64_t{1}, body}),
                claimed(*w, q::kRelease, {})};
    submit(std::move(w), true);
  }

 private:
  // A batch that owns the claim's texts: it may be written after the run.
  std::shared_ptr<Writes> writes() const {
    auto w = std::make_shared<Writes>();
    w->Keep(claim_.id);
    w->Keep(s_.instance_);
    return w;
  }
  Call next(const Writes& w, std::int64_t events) const {
    return {&q::kNextEvents, {w.texts[0], w.texts[1], claim_.attempt, events}};
  }
  // A statement that writes under the claim: $1 to $3 the claim, then `more`.
  Call claimed(const Writes& w, const Statement& statement,
               std::initializer_list<Value> more) const {
    Call c{&statement, {w.texts[0], w.texts[1], claim_.attempt}};
    c.params.insert(c.params.end(), more);
    return c;
  }

  // Hands `w` (kNextEvents first) to the database as one transaction. A
  // run's writes need not wait for the disk, a crash makes the report run
  // again; nor for their commit with SQLite, whose one writer keeps them in
  // order. When the claim is gone nothing is written and the run stops:
  // with PostgreSQL before its next step. `requeued`: tell the other
  // instances once written.
  void submit(std::shared_ptr<Writes> w, bool requeued) {
    if (Interrupted() == reports::Interruption::kLost) return;
    SqlStore* s = &s_;
    s_.db_->Submit(
        Durability::kRelaxed, std::move(w),
        [s, id = claim_.id, run = run_, requeued](const wire::Expected<std::vector<Result>>& done) {
          if (!done) {
            s->log_.Report("report " + id + ": " + done.error().message +
                           "; it runs again once its claim runs out");
            run->Lose();
            return;
          }
          if (done->empty() || done->front().rows.empty()) {
            run->Lose();
            return;
          }
          if (Integer(done->front().rows.front(), 1) != 0) s->cancelLocal(id);
          s->published(id);
          if (requeued) s->db_->Notify(Channel::kQueue, "");
        });
  }

  SqlStore& s_;
  const Claim& claim_;
  const std::shared_ptr<LocalRun> run_;
  std::int64_t position_ = 0;
};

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

void SqlStore::LocalRun::Lose() {
  std::lock_guard lock(mu);
  lost = true;
  stop.request_stop();
  cv.notify_all();
}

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
  for (auto& w : workers_) {
    if (w.joinable()) w.join();
  }
  maintenance_.request_stop();
  if (maintenance_.joinable()) maintenance_.join();
  db_->Close();
}

void SqlStore::work(std::stop_token stop) {
  while (!stop.stop_requested() && !closed_) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(queueMu_);
      seen = queueSignals_;
    }
    auto claimed = claim();
    if (claimed && *claimed) {
      log_.Clear();
      run(**claimed);
      continue;
    }
    if (!claimed) log_.Report("cannot claim a report: " + claimed.error().message);
    const auto pause = claimed ? std::min(kClaimPoll, options_.lease / 2) : kRetryPause;
    std::unique_lock lock(queueMu_);
    queueCv_.wait_for(lock, stop, pause, [&] { return closed_ || queueSignals_ != seen; });
  }
}

wire::Expected<std::optional<SqlStore::Claim>> SqlStore::claim() {
  std::optional<Claim> claimed;
  bool note = false;
  auto done = db_->Transact(Durability::kRelaxed, [&](Connection& c) -> wire::Expected<void> {
    claimed.reset();
    auto picked = c.Run(q::kClaimPick, {});
    if (!picked) return std::unexpected(picked.error());
    if (picked->rows.empty()) return {};
    const Row& row = picked->rows.front();
    Claim claim;
    claim.id = Text(row, 0);
    claim.domain = Text(row, 1);
    claim.profile = Text(row, 2);
    const bool again = Text(row, 3) == kRunning;
    const std::string previous = Text(row, 4);
    claim.cancel = Integer(row, 5) != 0;
    // The run publishes "Audit started"; a report claimed again says so
    // first.
    note = again;
    auto taken = c.Run(q::kClaimTake, {claim.id, instance_, options_.lease.count(), nowNanos(),
                                       std::int64_t{again ? 1 : 0}});
    if (!taken) return std::unexpected(taken.error());
    claim.attempt = Integer(taken->rows.at(0), 0);
    if (auto cleared = c.Run(q::kDeleteChecks, {claim.id}); !cleared) {
      return std::unexpected(cleared.error());
    }
    if (again) {
      const std::string body = eventBody(
          claim.id, {kRunning, "",
                     "Audit claimed again: the instance that ran it (" + previous +
                         ") stopped renewing its claim; it runs again from its first check",
                     0});
      auto put = c.Run(q::kInsertEvent, {claim.id, Integer(taken->rows.at(0), 1), body});
      if (!put) return std::unexpected(put.error());
    }
    claimed = std::move(claim);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  if (!claimed) return std::nullopt;
  claimed->checks = options_.checks(claimed->profile);
  if (auto parsed = reports::ParseDomain(claimed->domain)) claimed->name = std::move(*parsed);
  if (note) published(claimed->id);
  return claimed;
}

void SqlStore::run(Claim& claim) {
  auto local = std::make_shared<LocalRun>();
  local->attempt = claim.attempt;
  local->cancel = claim.cancel;
  {
    std::lock_guard lock(runMu_);
    runs_[claim.id] = local;
  }
  Target target(*this, claim, local);
  if (!claim.checks || !claim.name) {
    reports::Step failed;
    failed.events.push_back({kFailed, "",
                             "This service does not know how to run a report of profile \"" +
                                 claim.profile + "\" for \"" + claim.domain + "\"",
                             0});
    failed.end = reports::Summarize(claim.domain, claim.profile, 0, {});
    target.Write(std::move(failed));
  } else {
    reports::RunReport({*claim.name, claim.profile, *claim.checks, options_.checkDelay}, target);
  }
  std::lock_guard lock(runMu_);
  if (const auto it = runs_.find(claim.id); it != runs_.end() && it->second == local) {
    runs_.erase(it);
  }
}

void SqlStore::maintain(std::stop_token stop) {
  const auto beat = std::max(options_.lease / 3, std::chrono::milliseconds(10));
  std::mutex mu;
  std::condition_variable_any cv;  // never notified: only the stop token ends a wait early
  while (true) {
    {
      std::unique_lock lock(mu);
      cv.wait_for(lock, stop, beat, [] { return false; });
    }
    if (stop.stop_requested()) return;
    renew();
    prune();
  }
}

void SqlStore::renew() {
  std::vector<std::pair<std::string, std::shared_ptr<LocalRun>>> held;
  {
    std::lock_guard lock(runMu_);
    held.assign(runs_.begin(), runs_.end());
  }
  if (held.empty()) return;
  std::vector<Call> calls;
  for (const auto& [id, run] : held) {
    calls.push_back({&q::kRenew, {id, instance_, run->attempt, options_.lease.count()}});
  }
  auto renewed = db_->Batch(Durability::kRelaxed, calls);
  if (!renewed) {
    log_.Report("cannot renew the claims of " + instance_ + ": " + renewed.error().message);
    return;
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    const auto& rows = (*renewed)[i].rows;
    LocalRun& run = *held[i].second;
    if (!rows.empty()) {
      if (Integer(rows.front(), 0) != 0) cancelLocal(held[i].first);
      continue;
    }
    // Not renewed: taken over (or just finished, with nothing more to
    // write). Its run writes nothing more.
    run.Lose();
  }
}

void SqlStore::prune() {
  using namespace std::chrono;
  const std::int64_t oldest =
      nowNanos() - duration_cast<nanoseconds>(days(std::max(options_.retention.days, 0))).count();
  const auto keep = static_cast<std::int64_t>(options_.retention.reports);
  auto pruned = db_->Transact(Durability::kRelaxed, [&](Connection& c) -> wire::Expected<void> {
    if (auto old = c.Run(q::kPruneOld, {oldest}); !old) return std::unexpected(old.error());
    auto unfinished = c.Run(q::kCountUnfinished, {});
    if (!unfinished) return std::unexpected(unfinished.error());
    const std::int64_t finished = std::max<std::int64_t>(
        keep - (unfinished->rows.empty() ? 0 : Integer(unfinished->rows.front(), 0)), 0);
    if (auto many = c.Run(q::kPruneMany, {finished, std::int64_t{LLONG_MAX}}); !many) {
      return std::unexpected(many.error());
    }
    return {};
  });
  if (!pruned) log_.Report("cannot delete old reports: " + pruned.error().message);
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
  queueCv_.notify_all();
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
