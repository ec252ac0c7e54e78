#include "service/store/postgres.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "service/store/trouble_log.h"

namespace service::store {
namespace {

const Dialect kPostgres{
    .kind = "postgresql",
    .nowMs = "CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)",
    .skipLocked = "FOR UPDATE SKIP LOCKED",
    .forUpdate = "FOR UPDATE",
    .questionMarks = false,
};

// The channels of LISTEN/NOTIFY, one per kind of news.
constexpr std::string_view kEventsChannel = "velmora_events";
constexpr std::string_view kQueueChannel = "velmora_queue";
constexpr std::string_view kCancelChannel = "velmora_cancel";

std::string listenText() {
  std::string out;
  for (const std::string_view c : {kEventsChannel, kQueueChannel, kCancelChannel}) {
    out.append("LISTEN ").append(c).append(";");
  }
  return out;
}

constexpr Statement kNotify{"notify", "SELECT pg_notify($1, $2)"};

// A NOTIFY payload holds at most 8000 bytes; IDs are joined with commas
// below that.
constexpr std::size_t kPayloadBytes = 7000;
// The news of one instance goes out at most once in this time.
constexpr std::chrono::milliseconds kGather{5};
// A lost listening connection is made again after this pause.
constexpr std::chrono::milliseconds kReconnectPause{1000};
// Unless the URI says otherwise, a connection attempt gives up after this.
constexpr const char* kConnectTimeoutSeconds = "10";

struct Secret {
  std::string password;
};

// The URI's password, read as libpq reads it, so messages can be cleaned of it.
Secret secretOf(const std::string& uri) {
  Secret s;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);
  if (!options) return s;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val) s.password = o->val;
  }
  PQconninfoFree(options);
  return s;
}

// `message` without a trailing line feed and without the password.
std::string cleaned(std::string message, const Secret& secret) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (!secret.password.empty()) {
    constexpr std::string_view kMask = "***";
    // The search goes on after the mask, which may itself hold the password.
    for (std::size_t at = message.find(secret.password); at != std::string::npos;
         at = message.find(secret.password, at + kMask.size())) {
      message.replace(at, secret.password.size(), kMask);
    }
  }
  return message;
}

// A new connection to `uri`, or the reason there is none.
wire::Expected<PGconn*> connect(const std::string& uri, const Secret& secret) {
  // The URI comes last, so what it says wins over these defaults.
  // Progress need not wait for the disk (a crash makes the report run
  // again): commits are asynchronous unless a transaction asks otherwise.
  const char* keys[] = {"connect_timeout", "fallback_application_name", "options", "dbname",
                        nullptr};
  const char* values[] = {kConnectTimeoutSeconds, "velmora-service", "-c synchronous_commit=off",
                          uri.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) return wire::Fail("PostgreSQL: out of memory");
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string why = cleaned(PQerrorMessage(conn), secret);
    PQfinish(conn);
    return wire::Fail("cannot connect to PostgreSQL (" + DescribePostgres(uri) + "): " + why);
  }
  // The server's notices (a table that already exists) are not the
  // operator's business.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return conn;
}

class PgConnection final : public Connection {
 public:
  PgConnection(PGconn* conn, const Secret& secret) : conn_(conn), secret_(secret) {}
  ~PgConnection() override { PQfinish(conn_); }

  wire::Expected<Result> Run(const Statement& statement, std::span<const Value> params) override {
    if (auto ready = prepare(statement, params.size()); !ready)
      return std::unexpected(ready.error());
    const Texts texts(params);
    PGresult* r = PQexecPrepared(conn_, std::string(statement.name).c_str(),
                                 static_cast<int>(texts.values.size()), texts.values.data(),
                                 nullptr, nullptr, 0);
    auto ok = check(r);
    if (!ok) {
      PQclear(r);
      return std::unexpected(ok.error());
    }
    Result result = resultOf(r);
    PQclear(r);
    return result;
  }

  // `calls` as one transaction, sent as a whole before any result is read
  // (libpq's pipeline mode): one round trip instead of one per statement.
  // What comes before the sync is one transaction of its own, which a
  // failure rolls back; a durable one is a transaction block that waits for
  // the disk at its commit.
  wire::Expected<std::vector<Result>> Pipeline(Durability durability, std::span<const Call> calls) {
    for (const Call& call : calls) {
      if (auto ready = prepare(*call.statement, call.params.size()); !ready) {
        return std::unexpected(ready.error());
      }
    }
    if (PQenterPipelineMode(conn_) != 1) return std::unexpected(check(nullptr).error());
    std::vector<Texts> texts(calls.size());
    const auto sendText = [&](const char* sql) {
      return PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    };
    const bool durable = durability == Durability::kDurable;
    bool sent = !durable || (sendText("BEGIN") && sendText("SET LOCAL synchronous_commit TO ON"));
    for (std::size_t i = 0; sent && i < calls.size(); ++i) {
      texts[i] = Texts(calls[i].params);
      sent = PQsendQueryPrepared(conn_, std::string(calls[i].statement->name).c_str(),
                                 static_cast<int>(texts[i].values.size()), texts[i].values.data(),
                                 nullptr, nullptr, 0) == 1;
    }
    sent = sent && (!durable || sendText("COMMIT")) && PQpipelineSync(conn_) == 1;
    // Every result up to the sync is read, also after a failure.
    const std::size_t control = durable ? 2 : 0;
    std::vector<Result> out;
    std::optional<wire::Error> failure;
    if (!sent) failure = check(nullptr).error();
    bool ended = false;  // the last result was the end of a statement's results
    for (std::size_t i = 0; sent;) {
      PGresult* r = PQgetResult(conn_);
      if (!r) {
        // Two ends in a row: no sync will come (the connection broke).
        if (ended) {
          if (!failure) failure = check(nullptr).error();
          break;
        }
        ended = true;
        continue;
      }
      ended = false;
      const ExecStatusType status = PQresultStatus(r);
      const std::size_t at = i++;
      if (status == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        break;
      }
      if (status != PGRES_PIPELINE_ABORTED && !failure) {
        if (auto ok = check(r); !ok) {
          failure = ok.error();
        } else if (at >= control && at < control + calls.size()) {
          out.push_back(resultOf(r));
        }
      }
      PQclear(r);
    }
    PQexitPipelineMode(conn_);
    if (failure) {
      Rollback();
      return std::unexpected(*failure);
    }
    return out;
  }

  wire::Expected<void> Execute(std::string_view fixedText) override {
    PGresult* r = PQexec(conn_, std::string(fixedText).c_str());
    auto ok = check(r);
    PQclear(r);
    return ok;
  }

  wire::Expected<void> Begin(Durability durability) override {
    return Execute(durability == Durability::kDurable ? "BEGIN; SET LOCAL synchronous_commit TO ON"
                                                      : "BEGIN");
  }
  wire::Expected<void> Commit() override { return Execute("COMMIT"); }
  void Rollback() override {
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) (void)Execute("ROLLBACK");
  }
  bool Healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

 private:
  wire::Expected<void> check(PGresult* r) const {
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return {};
    const char* message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    return wire::Fail(wire::ErrorKind::kTransport,
                      "PostgreSQL: " + cleaned(message ? message : "", secret_));
  }

  // Parameters go as text, apart from the statement: libpq wants them
  // NUL-terminated.
  struct Texts {
    Texts() = default;
    explicit Texts(std::span<const Value> params) : texts(params.size()), values(params.size()) {
      for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* n = std::get_if<std::int64_t>(&params[i])) {
          texts[i] = std::to_string(*n);
          values[i] = texts[i].c_str();
        } else if (const auto* t = std::get_if<std::string_view>(&params[i])) {
          texts[i] = std::string(*t);
          values[i] = texts[i].c_str();
        }
      }
    }
    std::vector<std::string> texts;
    std::vector<const char*> values;
  };

  wire::Expected<void> prepare(const Statement& statement, std::size_t params) {
    if (prepared_.contains(statement.name)) return {};
    const std::string text = Render(statement.text, kPostgres);
    PGresult* r = PQprepare(conn_, std::string(statement.name).c_str(), text.c_str(),
                            static_cast<int>(params), nullptr);
    auto ok = check(r);
    PQclear(r);
    if (ok) prepared_.insert(statement.name);
    return ok;
  }

  static Result resultOf(PGresult* r) {
    Result result;
    const int rows = PQntuples(r);
    const int columns = PQnfields(r);
    result.rows.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      Row row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r, i, c)) {
          row.emplace_back();
        } else {
          row.emplace_back(
              std::string(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
        }
      }
      result.rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(r);
    result.changes = changed && *changed ? std::stoll(changed) : 0;
    return result;
  }

  PGconn* conn_;
  const Secret& secret_;
  std::unordered_set<std::string_view> prepared_;
};

class PgDatabase final : public Database {
 public:
  PgDatabase(std::string uri, std::size_t connections)
      : uri_(std::move(uri)),
        secret_(secretOf(uri_)),
        pool_(
            [this]() -> wire::Expected<std::unique_ptr<Connection>> {
              auto conn = connect(uri_, secret_);
              if (!conn) return std::unexpected(conn.error());
              return std::make_unique<PgConnection>(*conn, secret_);
            },
            connections),
        wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~PgDatabase() override {
    Close();
    if (wake_ >= 0) close(wake_);
  }

  const Dialect& dialect() const override { return kPostgres; }
  wire::Expected<Lease> Read() override { return pool_.Acquire(); }

  wire::Expected<void> Transact(Durability durability, const Work& work) override {
    auto lease = pool_.Acquire();
    if (!lease) return std::unexpected(lease.error());
    Transaction tx(**lease);
    if (auto begun = tx.Begin(durability); !begun) return begun;
    if (auto done = work(**lease); !done) return done;
    return tx.Commit();
  }

  wire::Expected<std::vector<Result>> Batch(Durability durability,
                                            std::span<const Call> calls) override {
    auto lease = pool_.Acquire();
    if (!lease) return std::unexpected(lease.error());
    return static_cast<PgConnection&>(**lease).Pipeline(durability, calls);
  }

  void Submit(Durability durability, std::shared_ptr<const Writes> writes, Done done) override {
    const auto result = Batch(durability, writes->calls);
    done(result);
  }

  bool Exclusive() const override { return false; }

  void Notify(Channel channel, std::string_view reportID) override {
    bool first = false;  // the sender waits for it; later news finds it gathering
    {
      std::lock_guard lock(mu_);
      if (closing_) return;
      first = std::all_of(pending_.begin(), pending_.end(), [](auto& p) { return p.empty(); });
      pending_[static_cast<std::size_t>(channel)].insert(std::string(reportID));
    }
    if (first) ready_.notify_one();
  }

  void Listen(std::function<void(Channel, std::string_view)> news,
              std::function<void()> resumed) override {
    news_ = std::move(news);
    resumed_ = std::move(resumed);
    notifier_ = std::thread([this] { notifyLoop(); });
    listener_ = std::thread([this] { listenLoop(); });
  }

  void Close() override {
    {
      std::lock_guard lock(mu_);
      if (closing_) return;
      closing_ = true;
    }
    ready_.notify_all();
    const std::uint64_t one = 1;
    if (wake_ >= 0) {
      [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }
    if (notifier_.joinable()) notifier_.join();
    if (listener_.joinable()) listener_.join();
    pool_.Close();
  }

 private:
  // Sends the news gathered since the last round, a few IDs per NOTIFY, on
  // a connection of its own: one sender per instance, whatever the number of
  // reports.
  void notifyLoop() {
    std::unique_ptr<PgConnection> conn;
    auto sent = std::chrono::steady_clock::time_point();
    while (true) {
      std::array<std::set<std::string>, 3> batch;
      {
        std::unique_lock lock(mu_);
        ready_.wait(lock, [&] {
          return closing_ ||
                 std::any_of(pending_.begin(), pending_.end(), [](auto& p) { return !p.empty(); });
        });
        // Every NOTIFY wakes every listener of the database: news that
        // comes soon after the last one waits a moment to go with more.
        ready_.wait_until(lock, sent + kGather, [&] { return closing_; });
        batch.swap(pending_);
        if (closing_ && std::all_of(batch.begin(), batch.end(), [](auto& p) { return p.empty(); }))
          return;
      }
      if (!conn || !conn->Healthy()) {
        conn.reset();
        auto made = connect(uri_, secret_);
        if (!made) {
          logOnce("cannot send news to the other instances: " + made.error().message);
          continue;  // the others catch up through their periodic claims
        }
        conn = std::make_unique<PgConnection>(*made, secret_);
      }
      sent = std::chrono::steady_clock::now();
      const std::string_view channels[] = {kEventsChannel, kQueueChannel, kCancelChannel};
      for (std::size_t c = 0; c < batch.size(); ++c) {
        std::string payload;
        const auto send = [&] {
          const Value params[] = {channels[c], std::string_view(payload)};
          if (auto sent = conn->Run(kNotify, params); !sent) logOnce(sent.error().message);
          payload.clear();
        };
        for (const auto& id : batch[c]) {
          if (!payload.empty() && payload.size() + id.size() + 1 > kPayloadBytes) send();
          if (!payload.empty()) payload.push_back(',');
          payload += id;
        }
        if (!batch[c].empty()) send();
      }
    }
  }

  // Waits for the other instances' news on a connection of its own and hands
  // it on; a lost connection is made again.
  void listenLoop() {
    bool first = true;
    while (!closing()) {
      auto made = connect(uri_, secret_);
      if (made) {
        PgConnection conn(*made, secret_);
        if (auto listening = conn.Execute(listenText()); listening) {
          if (!first) resumed_();
          first = false;
          receive(*made);
        } else {
          logOnce(listening.error().message);
        }
      } else {
        logOnce("cannot listen for the other instances' news: " + made.error().message);
      }
      if (closing()) return;
      pollfd p{wake_, POLLIN, 0};
      poll(&p, 1, static_cast<int>(kReconnectPause.count()));
    }
  }

  // Hands on notifications until the connection breaks or Close.
  void receive(PGconn* conn) {
    const int socket = PQsocket(conn);
    while (!closing()) {
      pollfd fds[2] = {{socket, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
      if (!PQconsumeInput(conn)) return;
      while (PGnotify* n = PQnotifies(conn)) {
        dispatch(n->relname, n->extra ? n->extra : "");
        PQfreemem(n);
      }
    }
  }

  void dispatch(std::string_view channel, std::string_view payload) {
    Channel kind;
    if (channel == kEventsChannel) {
      kind = Channel::kEvents;
    } else if (channel == kCancelChannel) {
      kind = Channel::kCancel;
    } else if (channel == kQueueChannel) {
      news_(Channel::kQueue, "");
      return;
    } else {
      return;
    }
    while (!payload.empty()) {
      const std::size_t comma = payload.find(',');
      news_(kind, payload.substr(0, comma));
      payload = comma == std::string_view::npos ? std::string_view() : payload.substr(comma + 1);
    }
  }

  bool closing() {
    std::lock_guard lock(mu_);
    return closing_;
  }

  void logOnce(const std::string& message) { log_.Report(message); }

  const std::string uri_;
  const Secret secret_;
  Pool pool_;
  const int wake_;
  std::function<void(Channel, std::string_view)> news_;
  std::function<void()> resumed_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::array<std::set<std::string>, 3> pending_;  // guarded by mu_, by Channel
  bool closing_ = false;                          // guarded by mu_
  std::thread notifier_;
  std::thread listener_;
  TroubleLog log_;
};

}  // namespace

std::string DescribePostgres(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);  // it may quote the URI
  if (!options) return "an unreadable PostgreSQL URI";
  std::string out;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    const std::string_view key = o->keyword;
    if (!o->val || !*o->val) continue;
    if (key == "host" || key == "hostaddr" || key == "port" || key == "dbname" || key == "user") {
      if (!out.empty()) out += ' ';
      out.append(key).append("=").append(o->val);
    }
  }
  PQconninfoFree(options);
  return out.empty() ? "the default PostgreSQL server" : out;
}

wire::Expected<std::unique_ptr<Database>> OpenPostgres(const std::string& uri,
                                                       std::size_t connections) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  PQfreemem(error);  // it may quote the URI, password and all
  if (!options) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "--database: not a PostgreSQL URI that libpq can read "
                      "(postgresql://[user@]host[:port]/database[?param=value...])");
  }
  PQconninfoFree(options);
  auto db = std::make_unique<PgDatabase>(uri, connections);
  // The first connection now, so a database that cannot be reached fails
  // the start.
  if (auto first = db->Read(); !first) return std::unexpected(first.error());
  return std::unique_ptr<Database>(std::move(db));
}

}  // namespace service::store
