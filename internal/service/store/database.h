#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/sql.h"
#include "wire/error.h"

namespace service::store {

// Calls and the texts they bind, kept together so that they can wait in a
// queue: a text added stays where it is.
struct Writes {
  std::deque<std::string> texts;
  std::vector<Call> calls;

  std::string_view Keep(std::string text) { return texts.emplace_back(std::move(text)); }
};

// A connection borrowed from a pool, given back when the lease ends.
class Lease {
 public:
  Lease(std::unique_ptr<Connection> c, std::function<void(std::unique_ptr<Connection>)> giveBack)
      : c_(std::move(c)), giveBack_(std::move(giveBack)) {}
  ~Lease() {
    if (c_) giveBack_(std::move(c_));
  }
  Lease(Lease&&) = default;
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  Connection& operator*() const { return *c_; }
  Connection* operator->() const { return c_.get(); }

 private:
  std::unique_ptr<Connection> c_;
  std::function<void(std::unique_ptr<Connection>)> giveBack_;
};

// At most `size` connections, opened when first needed; a broken one is
// dropped when given back. Thread-safe; must outlive its leases.
class Pool {
 public:
  using Opener = std::function<wire::Expected<std::unique_ptr<Connection>>()>;
  Pool(Opener open, std::size_t size);

  // A free connection, or a new one while fewer than `size` are open;
  // otherwise waits for one. Fails when a connection cannot be opened or the
  // pool is closed.
  wire::Expected<Lease> Acquire();
  // Closes the idle connections and refuses further leases.
  void Close();

 private:
  void giveBack(std::unique_ptr<Connection> c);

  const Opener opener_;
  const std::size_t size_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;  // guarded by mu_
  std::size_t openCount_ = 0;                      // guarded by mu_
  bool closed_ = false;                            // guarded by mu_
};

// What news a database carries between the instances that share it.
enum class Channel {
  kEvents,  // a report published events (payload: report IDs)
  kQueue,   // reports were queued
  kCancel,  // a cancel reached running reports (payload: report IDs)
};

// Where a database store keeps its reports: connections to read with,
// transactions to write with, and for a database that several instances
// share, the news between them. Thread-safe.
class Database {
 public:
  virtual ~Database() = default;
  virtual const Dialect& dialect() const = 0;

  // A connection to read with, one statement at a time (no transaction).
  // Blocks until one is free.
  virtual wire::Expected<Lease> Read() = 0;

  // What a transaction does on its connection; no transaction control of
  // its own, and nothing that waits on the store.
  using Work = std::function<wire::Expected<void>(Connection&)>;
  // Runs `work` in a transaction and commits it when `work` succeeds
  // (rolls it back when it fails, and returns that failure). SQLite's one
  // writer commits the transactions submitted meanwhile together, each in a
  // savepoint of its own: one sync to disk for all of them. Blocks until
  // committed.
  virtual wire::Expected<void> Transact(Durability durability, const Work& work) = 0;
  // `calls` as one transaction: each call's result. PostgreSQL sends them
  // in one round trip.
  virtual wire::Expected<std::vector<Result>> Batch(Durability durability,
                                                    std::span<const Call> calls) = 0;

  using Done = std::function<void(const wire::Expected<std::vector<Result>>&)>;
  // Batch, whose results go to `done`: with SQLite later, on the writer's
  // thread, so that the caller goes on at once (what one thread submits is
  // written in order, before any later transaction of the same thread);
  // with PostgreSQL before Submit returns. `done` must not wait on the
  // store.
  virtual void Submit(Durability durability, std::shared_ptr<const Writes> writes, Done done) = 0;

  // Whether this process is the database's only user (SQLite, locked): a
  // report left running in it was left by an earlier run of the service.
  virtual bool Exclusive() const = 0;
  // Tells the other instances sharing the database, soon after the caller's
  // commit. Nothing for an exclusive database.
  virtual void Notify(Channel channel, std::string_view reportID) = 0;
  // Hands the other instances' news to `news` (IDs one at a time, an empty
  // ID for kQueue) on a thread of the database's, and calls `resumed` when
  // news may have been missed (a lost connection restored). Call once,
  // before any Notify.
  virtual void Listen(std::function<void(Channel, std::string_view reportID)> news,
                      std::function<void()> resumed) = 0;
  // Stops the news and closes the connections; later calls fail.
  virtual void Close() = 0;
};

// `calls` run one after another on `c` (in a transaction the caller holds),
// each result in order; stops at the first failure.
wire::Expected<std::vector<Result>> RunAll(Connection& c, std::span<const Call> calls);

}  // namespace service::store
