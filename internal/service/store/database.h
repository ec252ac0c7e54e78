#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "service/store/sql.h"
#include "wire/error.h"

namespace service::store {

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

// Where a database store keeps its reports: connections, and for a
// database that several instances share, the news between them.
// Thread-safe.
class Database {
 public:
  virtual ~Database() = default;
  virtual const Dialect& dialect() const = 0;
  // A connection for one unit of work; `write` asks for one that may write
  // (with SQLite the one writer). Blocks until one is free.
  virtual wire::Expected<Lease> Acquire(bool write) = 0;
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
  // Stops the news and closes the connections; leases fail afterwards.
  virtual void Close() = 0;
};

}  // namespace service::store
