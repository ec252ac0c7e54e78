#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/reports/report_store.h"
#include "service/store/database.h"
#include "service/store/trouble_log.h"

namespace service::store {

struct SqlStoreOptions {
  reports::Retention retention;
  std::size_t workers = 4;
  std::chrono::milliseconds checkDelay{150};
  // How long a claim lasts without renewal; renewed every third of it.
  std::chrono::milliseconds lease{30'000};
  reports::CheckFactory checks;
};

// The reports in a database that outlives the service and that several
// instances may share (PostgreSQL). Each instance's workers claim the oldest
// queued report (FOR UPDATE SKIP LOCKED) under a lease that a heartbeat
// renews; a report whose lease ran out is claimed again and runs from its
// first check. Events are rows in order; streams replay them and follow the
// news of every instance. Thread-safe.
class SqlStore final : public reports::ReportStore {
 public:
  // Migrates the schema, then starts the workers, the heartbeat and the
  // news. Fails when the schema cannot be brought up to date.
  static wire::Expected<std::unique_ptr<SqlStore>> Open(std::unique_ptr<store::Database> db,
                                                        SqlStoreOptions options);
  // Closes (see Close). The workers, the heartbeat and the database's own
  // threads call back into this store through a plain pointer: Close joins
  // them all, and only then does the database close, so no callback can
  // outlive the store.
  ~SqlStore() override;

  std::string_view Database() const override { return db_->dialect().kind; }
  bool MayBlock() const override { return true; }

  wire::Expected<client::ReportDetail> Queue(reports::DomainName name,
                                             std::string profile) override;
  wire::Expected<std::optional<client::ReportDetail>> Get(std::string_view id) const override;
  wire::Expected<std::optional<reports::CancelOutcome>> Cancel(std::string_view id) override;
  wire::Expected<std::optional<reports::EventPage>> Events(std::string_view id,
                                                           std::size_t from) const override;
  std::unique_ptr<reports::Subscription> Follow(std::string_view id,
                                                std::function<void()> changed) override;
  wire::Expected<std::optional<std::vector<client::ReportDetail>>> List(
      std::size_t limit, std::string_view before) const override;
  // Ends the streams, lets each worker put its report back in the queue for
  // another instance (or the next start), and closes the database.
  void Close() override;

  // This instance's name in the claims it holds.
  const std::string& instance() const { return instance_; }

  // A report this instance runs: what reaches it from outside its worker.
  struct LocalRun {
    std::int64_t attempt = 0;  // of its claim
    std::mutex mu;
    std::condition_variable cv;
    bool cancel = false;  // guarded by mu
    bool lost = false;    // guarded by mu: the claim is gone, nothing more is written
    std::stop_source stop;

    // The claim is gone: the run stops at once, even in its pause between
    // checks, and writes nothing more. Any thread.
    void Lose();
  };
  struct Claim;

 private:
  class Target;
  friend class Target;
  using Watchers = std::list<std::function<void()>>;
  class Watch;

  SqlStore(std::unique_ptr<store::Database> db, SqlStoreOptions options);

  void work(std::stop_token stop);
  wire::Expected<std::optional<Claim>> claim();
  wire::Expected<std::optional<Claim>> claimShared();
  void run(Claim& claim);
  void maintain(std::stop_token stop);
  void renew();
  void prune();
  // After a commit that published events of `id`: the streams here and on
  // every other instance.
  void published(const std::string& id);
  void wake(std::string_view id);
  void wakeAll();
  // Wakes one idle worker (see work).
  void signalWorkers();
  // Tells the run of `id` on this instance, if any, to stop; whether there
  // was one.
  bool cancelLocal(std::string_view id);
  void news(Channel channel, std::string_view id);

  const std::unique_ptr<store::Database> db_;
  const SqlStoreOptions options_;
  const std::string instance_;
  std::atomic<bool> closed_{false};
  TroubleLog log_;

  mutable std::mutex randomMu_;
  std::mt19937_64 random_;  // guarded by randomMu_

  std::mutex watchMu_;
  std::unordered_map<std::string, Watchers> watchers_;  // guarded by watchMu_

  std::mutex runMu_;
  std::unordered_map<std::string, std::shared_ptr<LocalRun>> runs_;  // guarded by runMu_

  std::mutex queueMu_;
  std::condition_variable_any queueCv_;
  std::uint64_t queueSignals_ = 0;  // guarded by queueMu_: counts the news of queued reports
  bool polling_ = false;            // guarded by queueMu_: an idle worker looks for lapsed claims

  std::vector<std::jthread> workers_;
  std::jthread maintenance_;
};

}  // namespace service::store
