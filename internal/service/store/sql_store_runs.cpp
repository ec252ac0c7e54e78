#include <algorithm>
#include <climits>
#include <utility>

#include "protocol/words.h"
#include "service/reports/run_report.h"
#include "service/reports/summary.h"
#include "service/store/queries.h"
#include "service/store/sql_store.h"
#include "service/store/sql_store_parts.h"

namespace service::store {

namespace q = queries;
using namespace parts;  // NOLINT(google-build-using-namespace)
using protocol::report_status::kCancelled;
using protocol::report_status::kFailed;
using protocol::report_status::kQueued;
using protocol::report_status::kRunning;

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
    if (!s_.db_->Exclusive()) return writeShared(step);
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

  // The same as one statement (kStepShared), which the server plans and
  // runs once instead of once per row.
  void writeShared(const reports::Step& step) {
    auto w = writes();
    std::vector<std::string_view> bodies;
    bodies.reserve(step.events.size());
    for (const auto& e : step.events) bodies.push_back(w->Keep(eventBody(claim_.id, e)));
    Call c = claimed(*w, q::kStepShared,
                     {static_cast<std::int64_t>(step.events.size()), w->Keep(TextArray(bodies))});
    if (step.result) {
      c.params.insert(c.params.end(), {position_++, w->Keep(wire::WriteRecord(*step.result))});
    } else {
      c.params.insert(c.params.end(), {nullptr, nullptr});
    }
    if (step.end) {
      c.params.insert(c.params.end(), {w->Keep(std::string(step.events.back().status)), nowNanos(),
                                       w->Keep(wire::WriteRecord(*step.end))});
    } else {
      c.params.insert(c.params.end(), {nullptr, nullptr, nullptr});
    }
    w->calls.push_back(std::move(c));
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

void SqlStore::LocalRun::Lose() {
  std::lock_guard lock(mu);
  lost = true;
  stop.request_stop();
  cv.notify_all();
}

// News of queued reports wakes one idle worker; a worker that claimed one
// wakes the next, so the idle workers start one after the other while there
// is something to claim, and no more of them look than find a report. Of the
// idle workers one at a time looks for lapsed claims now and then; the
// others sleep until news.
void SqlStore::work(std::stop_token stop) {
  while (!stop.stop_requested() && !closed_) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(queueMu_);
      seen = queueSignals_;
    }
    auto claimed = claim();
    if (claimed && *claimed) {
      signalWorkers();
      log_.Clear();
      run(**claimed);
      continue;
    }
    if (!claimed) log_.Report("cannot claim a report: " + claimed.error().message);
    std::unique_lock lock(queueMu_);
    const auto news = [&] { return closed_ || queueSignals_ != seen; };
    if (!claimed) {
      queueCv_.wait_for(lock, stop, kRetryPause, news);
    } else if (!polling_) {
      polling_ = true;
      queueCv_.wait_for(lock, stop, std::min(kClaimPoll, options_.lease / 2), news);
      polling_ = false;
    } else {
      queueCv_.wait(lock, stop, news);
    }
  }
}

namespace {

// A picked report's row: id, domain, profile, status, the instance that
// held it, whether a cancel was asked for.
struct Picked {
  SqlStore::Claim claim;
  bool again = false;    // running already: its claim ran out
  std::string previous;  // the instance whose claim ran out
};

Picked pickedOf(const Row& row) {
  Picked p;
  p.claim.id = Text(row, 0);
  p.claim.domain = Text(row, 1);
  p.claim.profile = Text(row, 2);
  p.again = Text(row, 3) == kRunning;
  p.previous = Text(row, 4);
  p.claim.cancel = Integer(row, 5) != 0;
  return p;
}

std::string claimedAgain(const std::string& previous) {
  return "Audit claimed again: the instance that ran it (" + previous +
         ") stopped renewing its claim; it runs again from its first check";
}

}  // namespace

wire::Expected<std::optional<SqlStore::Claim>> SqlStore::claim() {
  if (!db_->Exclusive()) return claimShared();
  std::optional<Claim> claimed;
  bool note = false;
  auto done = db_->Transact(Durability::kRelaxed, [&](Connection& c) -> wire::Expected<void> {
    claimed.reset();
    auto picked = c.Run(q::kClaimPick, {});
    if (!picked) return std::unexpected(picked.error());
    if (picked->rows.empty()) return {};
    auto [claim, again, previous] = pickedOf(picked->rows.front());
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
      const std::string body = eventBody(claim.id, {kRunning, "", claimedAgain(previous), 0});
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

// One round trip: the claim in one statement, sent with its transaction in
// one pipeline. A report claimed again says so in a second one, under the
// claim, so that its event numbers have no gap whatever happens between.
wire::Expected<std::optional<SqlStore::Claim>> SqlStore::claimShared() {
  const Call take{&q::kClaimShared, {instance_, options_.lease.count(), nowNanos()}};
  auto taken = db_->Batch(Durability::kRelaxed, {&take, 1});
  if (!taken) return std::unexpected(taken.error());
  if (taken->empty() || taken->front().rows.empty()) return std::nullopt;
  const Row& row = taken->front().rows.front();
  auto [claim, again, previous] = pickedOf(row);
  claim.attempt = Integer(row, 6);
  claim.checks = options_.checks(claim.profile);
  if (auto parsed = reports::ParseDomain(claim.domain)) claim.name = std::move(*parsed);
  if (again) {
    const std::string body = eventBody(claim.id, {kRunning, "", claimedAgain(previous), 0});
    const Call note[] = {
        {&q::kNextEvents, {claim.id, instance_, claim.attempt, std::int64_t{1}}},
        {&q::kClaimedEvent, {claim.id, instance_, claim.attempt, std::int64_t{1}, body}},
    };
    // Not written (the claim already gone, or the database away): the run
    // finds out at its first step.
    if (db_->Batch(Durability::kRelaxed, note)) published(claim.id);
  }
  return std::move(claim);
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

}  // namespace service::store
