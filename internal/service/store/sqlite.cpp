#include "service/store/sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace service::store {
namespace {

// Each SQLite call waits this long for a lock another connection holds.
constexpr int kBusyTimeoutMs = 5000;

const Dialect kSqlite{
    .kind = "sqlite",
    .nowMs = "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)",
    .skipLocked = "",
    .forUpdate = "",
    .questionMarks = true,
};

// The writer's transaction control, run for every transaction: prepared
// once per connection like the store's statements, not parsed each time.
// Not so PRAGMA synchronous, which SQLite applies when it prepares it, not
// each time it runs.
constexpr Statement kBeginImmediate{"begin_immediate", "BEGIN IMMEDIATE"};
constexpr Statement kCommit{"commit", "COMMIT"};
constexpr Statement kSavepoint{"savepoint_job", "SAVEPOINT job"};
constexpr Statement kRollbackTo{"rollback_to_job", "ROLLBACK TO job"};
constexpr Statement kReleaseSavepoint{"release_job", "RELEASE job"};

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  ~SqliteConnection() override {
    for (auto& [statement, prepared] : prepared_) sqlite3_finalize(prepared);
    sqlite3_close_v2(db_);
  }

  wire::Expected<Result> Run(const Statement& statement, std::span<const Value> params) override {
    auto prepared = prepare(statement);
    if (!prepared) return std::unexpected(prepared.error());
    sqlite3_stmt* s = *prepared;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      const Value& v = params[i];
      int rc = SQLITE_OK;
      if (const auto* n = std::get_if<std::int64_t>(&v)) {
        rc = sqlite3_bind_int64(s, at, *n);
      } else if (const auto* t = std::get_if<std::string_view>(&v)) {
        rc = sqlite3_bind_text64(s, at, t->data(), t->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else {
        rc = sqlite3_bind_null(s, at);
      }
      if (rc != SQLITE_OK) return failed(s);
    }
    Result result;
    while (true) {
      const int rc = sqlite3_step(s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return failed(s);
      Row row;
      const int columns = sqlite3_column_count(s);
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(s, c) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
      }
      result.rows.push_back(std::move(row));
    }
    result.changes = sqlite3_changes64(db_);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return result;
  }

  wire::Expected<void> Execute(std::string_view fixedText) override {
    const std::string text(fixedText);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string why = message ? message : sqlite3_errmsg(db_);
      sqlite3_free(message);
      return fail(why);
    }
    return {};
  }

  // WAL with synchronous NORMAL leaves commits to the next checkpoint's
  // sync; a durable transaction has its commit synced before it returns.
  wire::Expected<void> Begin(Durability durability) override {
    durable_ = durability == Durability::kDurable;
    if (durable_) {
      if (auto set = Execute("PRAGMA synchronous = FULL"); !set) return set;
    }
    // IMMEDIATE: the write lock from the start, so a transaction never has
    // to give way halfway.
    return control(kBeginImmediate);
  }
  wire::Expected<void> Commit() override {
    auto done = control(kCommit);
    if (!done) Rollback();
    relax();
    return done;
  }
  void Rollback() override {
    if (!sqlite3_get_autocommit(db_)) (void)Execute("ROLLBACK");
    relax();
  }
  bool Healthy() const override { return true; }

  // A statement of transaction control, with no result to read.
  wire::Expected<void> control(const Statement& statement) {
    auto done = Run(statement, {});
    if (!done) return std::unexpected(done.error());
    return {};
  }

 private:
  void relax() {
    if (durable_) (void)Execute("PRAGMA synchronous = NORMAL");
    durable_ = false;
  }

  wire::Expected<sqlite3_stmt*> prepare(const Statement& statement) {
    if (const auto it = prepared_.find(statement.name); it != prepared_.end()) return it->second;
    const std::string text = Render(statement.text, kSqlite);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size() + 1),
                           SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      return fail(sqlite3_errmsg(db_));
    }
    prepared_.emplace(statement.name, s);
    return s;
  }

  std::unexpected<wire::Error> failed(sqlite3_stmt* s) {
    std::string why = sqlite3_errmsg(db_);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return fail(why);
  }

  std::unexpected<wire::Error> fail(std::string_view why) const {
    return wire::Fail("SQLite " + path_ + ": " + std::string(why));
  }

  sqlite3* db_;
  const std::string path_;
  std::unordered_map<std::string_view, sqlite3_stmt*> prepared_;
  bool durable_ = false;
};

// The file beside a database that one service at a time holds.
std::string lockPath(const std::string& database) { return database + ".lock"; }

wire::Expected<std::unique_ptr<Connection>> openConnection(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return wire::Fail("cannot open the SQLite database " + path + ": " + why);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  auto c = std::make_unique<SqliteConnection>(db, path);
  // The WAL lets readers go on while the writer writes.
  for (const char* pragma :
       {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
    if (auto set = c->Execute(pragma); !set) return std::unexpected(set.error());
  }
  return std::unique_ptr<Connection>(std::move(c));
}

// The one writer is a thread of its own: the transactions submitted while
// it commits one batch make the next batch, each in a savepoint, with one
// commit (and, when one of them must be durable, one sync) for all. Readers
// read beside it.
class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(const std::string& path, int lockFd, std::size_t readers)
      : lockFd_(lockFd), readers_([path] { return openConnection(path); }, readers), path_(path) {}
  ~SqliteDatabase() override { Close(); }

  // Opens the writer's connection and starts its thread.
  wire::Expected<void> Start() {
    auto c = openConnection(path_);
    if (!c) return std::unexpected(c.error());
    writer_ = std::move(*c);
    thread_ = std::thread([this] { write(); });
    return {};
  }

  const Dialect& dialect() const override { return kSqlite; }
  wire::Expected<Lease> Read() override { return readers_.Acquire(); }

  wire::Expected<void> Transact(Durability durability, const Work& work) override {
    std::optional<wire::Expected<void>> result;
    std::mutex mu;
    std::condition_variable finished;
    queue(durability, work, [&](wire::Expected<void> r) {
      std::lock_guard lock(mu);
      result = std::move(r);
      finished.notify_one();
    });
    std::unique_lock lock(mu);
    finished.wait(lock, [&] { return result.has_value(); });
    return std::move(*result);
  }

  wire::Expected<std::vector<Result>> Batch(Durability durability,
                                            std::span<const Call> calls) override {
    std::vector<Result> out;
    auto done = Transact(durability, [&](Connection& c) -> wire::Expected<void> {
      auto all = RunAll(c, calls);
      if (!all) return std::unexpected(all.error());
      out = std::move(*all);
      return {};
    });
    if (!done) return std::unexpected(done.error());
    return out;
  }

  void Submit(Durability durability, std::shared_ptr<const Writes> writes, Done done) override {
    auto out = std::make_shared<std::vector<Result>>();
    queue(
        durability,
        [writes, out](Connection& c) -> wire::Expected<void> {
          auto all = RunAll(c, writes->calls);
          if (!all) return std::unexpected(all.error());
          *out = std::move(*all);
          return {};
        },
        [out, done = std::move(done)](wire::Expected<void> r) {
          const wire::Expected<std::vector<Result>> result =
              r ? wire::Expected<std::vector<Result>>(std::move(*out))
                : wire::Expected<std::vector<Result>>(std::unexpected(r.error()));
          done(result);
        });
  }

  bool Exclusive() const override { return true; }
  void Notify(Channel, std::string_view) override {}
  void Listen(std::function<void(Channel, std::string_view)>, std::function<void()>) override {}

  // The file is free for the next service once its connections are closed.
  void Close() override {
    {
      std::lock_guard lock(mu_);
      if (closing_) return;
      closing_ = true;
    }
    submitted_.notify_all();
    if (thread_.joinable()) thread_.join();
    writer_.reset();
    readers_.Close();
    if (lockFd_ >= 0) {
      // Removed while still held: a service that opened the file meanwhile
      // finds, once it holds the lock, that its file is gone, and opens the
      // path again.
      unlink(lockPath(path_).c_str());
      close(lockFd_);
    }
    lockFd_ = -1;
  }

 private:
  struct Job {
    Durability durability;
    Work work;
    std::function<void(wire::Expected<void>)> finished;  // on the writer's thread
  };

  // Queues a job for the writer; once the store is closed, it fails at once.
  void queue(Durability durability, Work work, std::function<void(wire::Expected<void>)> finished) {
    {
      std::lock_guard lock(mu_);
      if (!closing_) {
        jobs_.push_back({durability, std::move(work), std::move(finished)});
        submitted_.notify_one();
        return;
      }
    }
    finished(wire::Fail("the report store is closed"));
  }

  void write() {
    while (true) {
      std::vector<Job> batch;
      {
        std::unique_lock lock(mu_);
        submitted_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // closing, and nothing left to write
        batch.swap(jobs_);
      }
      // The jobs that need no sync go first, in a commit of their own, so
      // that they do not wait for the disk. A thread has at most one job
      // that it waits for, after those it did not wait for, which are never
      // durable: each thread's jobs keep their order.
      std::vector<Job> relaxed, durable;
      for (Job& j : batch) {
        (j.durability == Durability::kDurable ? durable : relaxed).push_back(std::move(j));
      }
      for (std::vector<Job>* group : {&relaxed, &durable}) {
        if (group->empty()) continue;
        std::vector<wire::Expected<void>> results = commit(*group);
        for (std::size_t i = 0; i < group->size(); ++i) (*group)[i].finished(std::move(results[i]));
      }
    }
  }

  std::vector<wire::Expected<void>> commit(std::vector<Job>& batch) {
    auto& c = static_cast<SqliteConnection&>(*writer_);
    const bool durable = std::any_of(batch.begin(), batch.end(), [](const Job& j) {
      return j.durability == Durability::kDurable;
    });
    std::vector<wire::Expected<void>> results(batch.size());
    Transaction tx(c);
    if (auto begun = tx.Begin(durable ? Durability::kDurable : Durability::kRelaxed); !begun) {
      std::fill(results.begin(), results.end(), begun);
      return results;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // A failed transaction leaves no trace of itself, and the others go on.
      if (auto saved = c.control(kSavepoint); !saved) {
        results[i] = saved;
        continue;
      }
      results[i] = batch[i].work(c);
      if (!results[i]) (void)c.control(kRollbackTo);
      (void)c.control(kReleaseSavepoint);
    }
    if (auto done = tx.Commit(); !done) {
      for (auto& r : results) {
        if (r) r = done;
      }
    }
    return results;
  }

  int lockFd_;
  Pool readers_;
  const std::string path_;
  std::unique_ptr<Connection> writer_;  // the writer thread's alone
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable submitted_;
  std::vector<Job> jobs_;  // guarded by mu_
  bool closing_ = false;   // guarded by mu_
};

// Takes the lock file beside `database`, or fails when it cannot be opened
// or another service holds it. The file held is the one at the path when
// the lock was granted, not one that a stopping service removed after this
// one opened it.
wire::Expected<int> takeLock(const std::string& database) {
  const std::string file = lockPath(database);
  for (;;) {
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return wire::Fail("cannot open " + file + ": " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return wire::Fail("the SQLite database " + database +
                        " is in use by another velmora-service; run one service per SQLite "
                        "file, or share a PostgreSQL database between several instances");
    }
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
}

}  // namespace

wire::Expected<std::unique_ptr<Database>> OpenSqlite(const std::string& path, std::size_t readers) {
  if (path.empty()) return wire::Fail("sqlite: expected a file name after \"sqlite:\"");
  std::error_code ec;
  const auto parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec)
      return wire::Fail("cannot create the directory " + parent.string() + ": " + ec.message());
  }
  // A lock of its own beside the file: SQLite's locks are per transaction
  // and end when any descriptor of the file is closed. A clean stop removes
  // it; one a crashed service left behind is taken over.
  const wire::Expected<int> fd = takeLock(path);
  if (!fd) return std::unexpected(fd.error());
  auto db = std::make_unique<SqliteDatabase>(path, *fd, readers);
  if (auto started = db->Start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<Database>(std::move(db));
}

}  // namespace service::store
