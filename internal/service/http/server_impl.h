#pragma once

// The server's state and the steps its files share: the listener
// (server.cpp), one connection's request loop (request_loop.cpp), the
// replies (replies.cpp), event streams (stream_loop.cpp) and TLS (tls.cpp).

#include <chrono>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "service/http/beast_base.h"
#include "service/http/connection.h"
#include "service/http/connection_count.h"
#include "service/http/server.h"
#include "service/reports/report_store.h"

namespace service::http {

class RequestParser;

// Reads bodies (and what lingers after a refusal) in steps of this much.
constexpr std::size_t kBodyChunk = 16 * 1024;

// Runs `f` on `pool` and resumes the calling coroutine on its own executor
// with the result. GCC 12 destroys a lambda written inside a co_await
// expression twice, so callers name the lambda first.
template <class R, class F>
Task<R> offload(asio::thread_pool& pool, F f) {
  auto ex = co_await asio::this_coro::executor;
  auto initiate = [&pool, ex](auto handler, F fn) {
    asio::post(pool, [ex, fn = std::move(fn), handler = std::move(handler)]() mutable {
      R result = fn();
      asio::post(ex, [handler = std::move(handler), result = std::move(result)]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      std::move(initiate), asio::use_awaitable, std::move(f));
}

enum class After { kNext, kClose, kLingerClose, kStream };

// A request refused before it reaches the service. (Always a named object:
// GCC 12 mishandles temporaries, conditional ones above all, in an
// expression that awaits.)
struct Refusal {
  int status;
  std::string message;
};

// An event stream's subscription and its first page (nullopt: no such report).
struct StreamOpened {
  std::unique_ptr<reports::Subscription> subscription;
  wire::Expected<std::optional<reports::EventPage>> page = std::nullopt;
};

// The status logged for a request whose client went away before its reply
// (nothing is sent).
constexpr int kClientGone = 499;

// A read of a connection's socket beside a tool run or a stream; `done`
// once it ended (on its strand).
struct ClientWatch {
  bool done = false;
};

// The refusals every request may meet, worded once from the limits.
struct Refusals {
  explicit Refusals(const HttpLimits& limits);
  Refusal late;
  Refusal headTooLarge;
  Refusal bodyTooLarge;
};

// An event stream a request asked for, run once the request's own state is gone.
struct StreamStart {
  Request request;
  std::string id;
  Clock::time_point started;
};

struct Server::Impl {
  Impl(const Config& c, const Exchange& e, reports::ReportStore& s)
      : config(c),
        exchange(e),
        store(s),
        count(c.limits.maxConnections, c.limits.maxConnectionsPerPeer),
        toolRuns(std::max<std::size_t>(c.toolThreads, 1) + c.limits.maxQueuedToolRuns,
                 c.limits.maxToolRunsPerPeer),
        loops(makeLoops(std::max<std::size_t>(c.httpThreads, 1))),
        acceptStrand(asio::make_strand(*loops.front())),
        acceptor(acceptStrand),
        tools(std::max<std::size_t>(c.toolThreads, 1)),
        storePool(std::max<std::size_t>(c.storeThreads, 1)),
        refusals(c.limits) {}

  template <class S>
  Task<void> serve(std::shared_ptr<StreamConn<S>> c);
  template <class S>
  Task<After> oneRequest(StreamConn<S>& c, beast::flat_buffer& buf, StreamStart& stream);
  // The steps of one request. Each refusal sends its reply and says in
  // `after` what becomes of the connection; readHead then returns 0, the
  // others false.
  template <class S>
  Task<std::size_t> readHead(StreamConn<S>& c, beast::flat_buffer& buf, Clock::time_point started,
                             After& after);
  template <class S>
  Task<bool> parseHead(StreamConn<S>& c, beast::flat_buffer& buf, std::size_t headEnd,
                       RequestParser& p, Clock::time_point started, After& after);
  template <class S>
  Task<bool> readBody(StreamConn<S>& c, beast::flat_buffer& buf, RequestParser& p,
                      Clock::time_point started, After& after);
  template <class S>
  Task<void> stream(std::shared_ptr<StreamConn<S>> c, const StreamStart& start);
  // The steps of a stream: follow the report and read its first events;
  // the reply's head; the sleep until news (false: the client is gone).
  template <class S>
  Task<StreamOpened> openStream(std::shared_ptr<StreamConn<S>> c, const std::string& id);
  template <class S>
  Task<bool> writeStreamHead(StreamConn<S>& c, const Request& r);
  template <class S>
  Task<bool> awaitNews(StreamConn<S>& c, bool chunked);
  template <class R, class F>
  Task<R> storeCall(F f);
  // A network tool run on the tool pool, within the per-peer and queue
  // caps, cancelled when the client goes (c.clientGone then says so).
  template <class S>
  Task<Reply> runTool(StreamConn<S>& c, beast::flat_buffer& buf, const Plan& plan,
                      std::string body);
  // Reads the socket until it ends (c.clientGone, `gone` stopped) or is
  // cancelled; with `keep`, until the first bytes, which are kept there.
  template <class S>
  Task<void> watchClient(std::shared_ptr<StreamConn<S>> c, beast::flat_buffer* keep,
                         std::shared_ptr<std::stop_source> gone,
                         std::shared_ptr<ClientWatch> watching);
  // Ends a watch and waits for its read to finish.
  template <class S>
  Task<void> endWatch(StreamConn<S>& c, ClientWatch& watching);
  template <class S>
  // Writes `reply` as the answer to `r` (null: a request whose head could not
  // be read, answered as HTTP/1.1); the answer to HEAD carries no body.
  Task<bool> reply(StreamConn<S>& c, Reply reply, const Request* r, bool keepAlive);
  template <class S>
  Task<After> refuse(StreamConn<S>& c, const Refusal& refusal, const Request* r,
                     Clock::time_point started);
  template <class S>
  Task<bool> writeChunk(StreamConn<S>& c, std::string_view text, bool chunked);
  template <class S>
  Task<std::size_t> readSome(StreamConn<S>& c, beast::flat_buffer& buf, std::size_t most,
                             error_code& ec);
  template <class S>
  Task<void> linger(StreamConn<S>& c, beast::flat_buffer& buf);
  Task<void> acceptLoop();
  wire::Expected<void> loadTls();
  wire::Expected<void> openAccessLog();
  void log(const Request* r, int status, Clock::time_point started);
  std::vector<std::shared_ptr<Conn>> liveConnections();
  void enlist(const std::shared_ptr<Conn>& c);
  void delist(Conn& c);
  // Closes the oldest connection within `cap` (of `peer` for kPeer) that is
  // still waiting for its request head and never sent an authenticated
  // request; false when there is none. Any thread.
  bool shed(const std::string& peer, ConnectionCount::Cap cap);
  bool waitForNoConnections(std::chrono::milliseconds limit);

  const Config& config;
  const Exchange& exchange;
  reports::ReportStore& store;
  // Declared before the io_context: connections that it destroys at the end
  // still give back their tickets and leave the registry.
  ConnectionCount count;
  // Network tool runs under way or waiting, in all and per peer; before the
  // pools, whose unrun tasks hold its tickets.
  ConnectionCount toolRuns;
  std::mutex liveMu;
  // Every open connection in the order they came, guarded by liveMu.
  std::list<std::weak_ptr<Conn>> live;
  std::mutex logMu;
  std::FILE* logTo = nullptr;  // the access log; null: none
  bool ownLog = false;         // a file of its own, closed at the end

  // One event loop per thread, each run by that thread alone, so the loops'
  // threads share no scheduler lock and wake each other for no handler. A
  // connection stays on one loop (on a strand of it, as before).
  using Loop = asio::io_context;
  static std::vector<std::unique_ptr<Loop>> makeLoops(std::size_t n) {
    std::vector<std::unique_ptr<Loop>> made;
    for (std::size_t i = 0; i < n; ++i) made.push_back(std::make_unique<Loop>(1));
    return made;
  }
  // The loop of the next accepted connection, in turn (on the accept strand).
  Loop& nextLoop() { return *loops[nextLoopAt++ % loops.size()]; }
  std::vector<std::unique_ptr<Loop>> loops;
  std::size_t nextLoopAt = 0;
  asio::strand<Loop::executor_type> acceptStrand;
  Tcp::acceptor acceptor;
  std::vector<asio::executor_work_guard<Loop::executor_type>> work;
  std::optional<asio::ssl::context> tls;
  // After the io_context: tasks they never ran hold coroutines of it.
  asio::thread_pool tools;
  asio::thread_pool storePool;
  std::vector<std::thread> threads;
  std::once_flag stopped;
  bool started = false;
  const Refusals refusals;
};

}  // namespace service::http
