// The only file that includes the HTTP library: Boost.Beast on Boost.Asio,
// with C++20 coroutines. Each connection is one coroutine on a strand of
// its own; a second one, its watchdog, cancels the socket when a deadline
// passes. An event stream is the same coroutine asleep on a timer that the
// report store's notification cuts short.

#include "service/http/server.h"

// clang-format off
// Asio 1.18's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "protocol/words.h"
#include "service/http/connection_count.h"
#include "service/http/head_lint.h"
#include "service/http/request_log.h"
#include "service/reports/event_stream.h"
#include "service/reports/report.h"
#include "text/ascii_case.h"

namespace service::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using Tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
template <class T = void>
using Task = asio::awaitable<T>;

// Completion token: errors come back in `ec`, never as exceptions.
auto into(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// Reads of a head ask for little at a time, so a slow sender's buffer stays
// small; bodies come in larger reads.
constexpr std::size_t kHeadChunk = 4 * 1024;
constexpr std::size_t kBodyChunk = 16 * 1024;
// A connection keeps at most this much buffer while it waits for a request.
constexpr std::size_t kIdleBuffer = 4 * 1024;
// After a refusal the rest of what the client sends is read and dropped for
// a moment, so that the reply reaches it: closing with unread input would
// reset the connection and could lose the reply.
// It ends at the first pause of kLingerQuiet.
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::chrono::milliseconds kLinger{500};
constexpr std::chrono::milliseconds kLingerQuiet{50};
// Stop gives requests under way this long before it closes their connections.
constexpr std::chrono::milliseconds kStopGrace{1000};
constexpr int kListenBacklog = 1024;
// Descriptors beyond the connections: listeners, resolver sockets, tool runs.
constexpr rlim_t kSpareFiles = 256;
// Out of descriptors, the accept loop pauses this long instead of spinning.
constexpr std::chrono::milliseconds kAcceptRetry{100};

std::string_view view(const beast::flat_buffer& b) {
  const auto d = b.data();
  return {static_cast<const char*>(d.data()), d.size()};
}

std::string lowerTrimmed(std::string_view s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string_view::npos) return "";
  return text::AsciiLower(s.substr(from, s.find_last_not_of(" \t") - from + 1));
}

// A list field sent in several lines is one list, in their order: each line
// counts, not only the last.
void appendListValue(std::optional<std::string>& field, std::string_view value) {
  if (!field) {
    field = std::string(value);
    return;
  }
  *field += ", ";
  *field += value;
}

// Reads a request into Request and a body, keeping only the fields the
// service looks at, so a head of many fields costs no memory beyond its
// bytes. Counts field lines (head and chunked trailer) against the limit.
class RequestParser final : public bhttp::basic_parser<true> {
 public:
  explicit RequestParser(const HttpLimits& limits) : maxLines_(limits.maxHeaderLines) {
    // The head's byte limit is checked before the parser sees it; a trailer
    // gets the same room.
    header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes + 4));
    body_limit(limits.maxBodyBytes);
  }

  Request request;
  std::string body;
  std::optional<std::string> transferEncoding;
  bool expectContinue = false;
  bool tooManyLines = false;

 private:
  void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target,
                       int version, error_code& ec) override {
    request.method.assign(method.data(), method.size());
    request.target.assign(target.data(), target.size());
    request.version = version;
    ec = {};
  }
  void on_response_impl(int, beast::string_view, int, error_code& ec) override {
    ec = bhttp::error::bad_version;
  }
  void on_field_impl(bhttp::field f, beast::string_view, beast::string_view v,
                     error_code& ec) override {
    ec = {};
    if (++lines_ > maxLines_) {
      tooManyLines = true;
      ec = bhttp::error::header_limit;
      return;
    }
    const std::string_view value(v.data(), v.size());
    switch (f) {
      case bhttp::field::host:
        ++request.hostCount;
        request.host = value;
        break;
      case bhttp::field::origin:
        request.origin = std::string(value);
        break;
      case bhttp::field::content_type:
        request.contentType = std::string(value);
        break;
      case bhttp::field::content_encoding:
        appendListValue(request.contentEncoding, value);
        break;
      case bhttp::field::authorization:
        ++request.authorizationCount;
        break;
      case bhttp::field::transfer_encoding:
        appendListValue(transferEncoding, value);
        break;
      case bhttp::field::expect:
        expectContinue = lowerTrimmed(value) == "100-continue";
        break;
      default:
        break;
    }
  }
  void on_header_impl(error_code& ec) override { ec = {}; }
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override {
    // The parser has checked the length against the body limit.
    if (length) body.reserve(static_cast<std::size_t>(*length));
    ec = {};
  }
  std::size_t on_body_impl(beast::string_view s, error_code& ec) override {
    body.append(s.data(), s.size());
    ec = {};
    return s.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code& ec) override { ec = {}; }
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view s, error_code& ec) override {
    body.append(s.data(), s.size());
    ec = {};
    return s.size();
  }
  void on_finish_impl(error_code& ec) override { ec = {}; }

  const std::size_t maxLines_;
  std::size_t lines_ = 1;  // the request line
};

// The parts of a connection that do not depend on its stream. Its members
// are touched on its strand only.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(const asio::any_io_executor& ex, ConnectionCount::Ticket ticket)
      : watchdog(ex), wake(ex), ticket_(std::move(ticket)) {
    watchdog.expires_at(Clock::time_point::max());
  }
  virtual ~Conn() = default;
  virtual Tcp::socket& socket() = 0;

  // The next deadline the watchdog enforces (max: none).
  void setDeadline(Clock::time_point d) {
    expired = false;
    deadline = d;
    if (d < watchdog.expiry()) watchdog.expires_at(d);
  }

  // From any thread: end a wait for a request's bytes (an idle connection,
  // a slow sender) or a stream's sleep; a request being handled finishes.
  // No further request is read.
  void Shutdown() {
    asio::post(watchdog.get_executor(), [self = shared_from_this()] {
      self->stopping = true;
      error_code ignored;
      if (self->reading) self->socket().cancel(ignored);
      if (self->waiting) self->wake.cancel();
    });
  }

  // From any thread: close at once.
  void ForceClose() {
    asio::post(watchdog.get_executor(), [self = shared_from_this()] {
      error_code ignored;
      self->socket().close(ignored);
    });
  }

  void Close() {
    open = false;
    watchdog.cancel();
    wake.cancel();
    error_code ignored;
    socket().close(ignored);
  }

  asio::steady_timer watchdog;
  asio::steady_timer wake;  // an event stream sleeps on it
  Clock::time_point deadline = Clock::time_point::max();
  bool open = true;
  bool expired = false;   // the watchdog cancelled the socket
  bool reading = false;   // waiting for bytes of a request
  bool waiting = false;   // an event stream waiting for news
  bool woken = false;     // the store reported news since the stream last looked
  bool stopping = false;  // the server is stopping

 private:
  ConnectionCount::Ticket ticket_;
};

template <class Stream>
class StreamConn final : public Conn {
 public:
  template <class... Args>
  StreamConn(ConnectionCount::Ticket ticket, Tcp::socket socket, Args&... args)
      : Conn(socket.get_executor(), std::move(ticket)), stream(std::move(socket), args...) {}

  Tcp::socket& socket() override {
    if constexpr (std::is_same_v<Stream, Tcp::socket>) {
      return stream;
    } else {
      return stream.next_layer();
    }
  }

  Stream stream;
};

using PlainConn = StreamConn<Tcp::socket>;
using TlsConn = StreamConn<asio::ssl::stream<Tcp::socket>>;

// Cancels the connection's socket whenever its deadline passes.
Task<void> watch(std::shared_ptr<Conn> c) {
  while (c->open) {
    error_code ec;
    co_await c->watchdog.async_wait(into(ec));
    if (!c->open) break;
    if (c->deadline <= Clock::now()) {
      c->expired = true;
      c->deadline = Clock::time_point::max();
      error_code ignored;
      c->socket().cancel(ignored);
    }
    c->watchdog.expires_at(c->deadline);
  }
}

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

// An event stream a request asked for, run once the request's own state is gone.
struct StreamStart {
  Request request;
  std::string id;
  Clock::time_point started;
};

}  // namespace

struct Server::Impl {
  Impl(const Config& c, const Exchange& e, reports::ReportStore& s)
      : config(c),
        exchange(e),
        store(s),
        count(c.limits.maxConnections, c.limits.maxConnectionsPerPeer),
        ioc(static_cast<int>(std::max<std::size_t>(c.httpThreads, 1))),
        acceptStrand(asio::make_strand(ioc)),
        acceptor(acceptStrand),
        work(ioc.get_executor()),
        tools(std::max<std::size_t>(c.toolThreads, 1)),
        storePool(std::max<std::size_t>(c.storeThreads, 1)) {}

  template <class S>
  Task<void> serve(std::shared_ptr<StreamConn<S>> c);
  template <class S>
  Task<After> oneRequest(StreamConn<S>& c, beast::flat_buffer& buf, StreamStart& stream);
  template <class S>
  Task<void> stream(std::shared_ptr<StreamConn<S>> c, const StreamStart& start);
  template <class R, class F>
  Task<R> storeCall(F f);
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
  void log(const Request* r, int status, Clock::time_point started);
  std::vector<std::shared_ptr<Conn>> liveConnections();
  bool waitForNoConnections(std::chrono::milliseconds limit);

  const Config& config;
  const Exchange& exchange;
  reports::ReportStore& store;
  // Declared before the io_context: connections that it destroys at the end
  // still give back their tickets and leave the registry.
  ConnectionCount count;
  std::mutex liveMu;
  std::unordered_map<Conn*, std::weak_ptr<Conn>> live;  // guarded by liveMu
  std::mutex logMu;

  asio::io_context ioc;
  asio::strand<asio::io_context::executor_type> acceptStrand;
  Tcp::acceptor acceptor;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::optional<asio::ssl::context> tls;
  // After the io_context: tasks they never ran hold coroutines of it.
  asio::thread_pool tools;
  asio::thread_pool storePool;
  std::vector<std::thread> threads;
  std::once_flag stopped;
  bool started = false;
};

namespace {

// Raises the soft open-file limit to fit every connection the limits allow.
void raiseFileLimit(const HttpLimits& limits) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  const rlim_t want = static_cast<rlim_t>(limits.maxConnections) + kSpareFiles;
  if (rl.rlim_cur >= want) return;
  rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
  setrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < want) {
    std::fprintf(stderr,
                 "velmora-service: the open-file limit (%llu) leaves room for fewer than "
                 "--max-connections %zu connections\n",
                 static_cast<unsigned long long>(rl.rlim_cur), limits.maxConnections);
  }
}

std::string peerKey(const Tcp::socket& socket) {
  error_code ec;
  const Tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "?";
  asio::ip::address a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  return a.to_string();
}

}  // namespace

void Server::Impl::log(const Request* r, int status, Clock::time_point started) {
  if (!config.logRequests) return;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  // Before its target was read, the target as sent, up to its query.
  const std::string line =
      r ? LogLine(r->method,
                  r->path.empty() ? std::string_view(r->target).substr(0, r->target.find('?'))
                                  : std::string_view(r->path),
                  status, took)
        : LogLine("", "", status, took);
  std::lock_guard lock(logMu);
  std::fputs(line.c_str(), stderr);
}

template <class S>
Task<std::size_t> Server::Impl::readSome(StreamConn<S>& c, beast::flat_buffer& buf,
                                         std::size_t most, error_code& ec) {
  if (c.expired) {
    ec = asio::error::timed_out;
    co_return 0;
  }
  if (c.stopping) {
    ec = asio::error::operation_aborted;
    co_return 0;
  }
  c.reading = true;
  const std::size_t n = co_await c.stream.async_read_some(buf.prepare(most), into(ec));
  c.reading = false;
  buf.commit(n);
  co_return n;
}

template <class S>
Task<bool> Server::Impl::reply(StreamConn<S>& c, Reply answer, const Request* r, bool keepAlive) {
  const int version = r && r->version == 10 ? 10 : 11;
  bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(answer.status), version};
  res.set(bhttp::field::content_type, "application/json");
  if (answer.status == 401) res.set(bhttp::field::www_authenticate, "Bearer");
  res.body() = std::move(answer.body);
  res.keep_alive(keepAlive);
  res.prepare_payload();
  c.setDeadline(Clock::now() + config.limits.requestTimeout);
  error_code ec;
  if (r && r->method == "HEAD") {
    // The head says how long the body would be; the client reads no body.
    bhttp::response_serializer<bhttp::string_body> head{res};
    co_await bhttp::async_write_header(c.stream, head, into(ec));
  } else {
    co_await bhttp::async_write(c.stream, res, into(ec));
  }
  co_return !ec;
}

template <class S>
Task<After> Server::Impl::refuse(StreamConn<S>& c, const Refusal& refusal, const Request* r,
                                 Clock::time_point started) {
  Reply answer = ErrorReply(refusal.status, refusal.message);
  const bool sent = co_await reply(c, std::move(answer), r, false);
  log(r, refusal.status, started);
  co_return sent ? After::kLingerClose : After::kClose;
}

template <class S>
Task<bool> Server::Impl::writeChunk(StreamConn<S>& c, std::string_view text, bool chunked) {
  c.setDeadline(Clock::now() + config.limits.requestTimeout);
  error_code ec;
  const asio::const_buffer bytes(text.data(), text.size());
  if (chunked) {
    const auto chunk = bhttp::make_chunk(bytes);
    co_await asio::async_write(c.stream, chunk, into(ec));
  } else {
    co_await asio::async_write(c.stream, bytes, into(ec));
  }
  co_return !ec;
}

template <class S>
Task<void> Server::Impl::linger(StreamConn<S>& c, beast::flat_buffer& buf) {
  error_code ec;
  c.socket().shutdown(Tcp::socket::shutdown_send, ec);
  const auto end = Clock::now() + kLinger;
  std::size_t drained = 0;
  while (drained < kLingerBytes) {
    c.setDeadline(std::min(end, Clock::now() + kLingerQuiet));
    buf.clear();
    drained += co_await readSome(c, buf, kBodyChunk, ec);
    if (ec) break;
  }
}

template <class S>
Task<void> Server::Impl::serve(std::shared_ptr<StreamConn<S>> c) {
  {
    std::lock_guard lock(liveMu);
    live.emplace(c.get(), c);
  }
  asio::co_spawn(c->socket().get_executor(), watch(c), asio::detached);
  struct Closer {
    Impl& s;
    Conn& c;
    ~Closer() {
      c.Close();
      std::lock_guard lock(s.liveMu);
      s.live.erase(&c);
    }
  } closer{*this, *c};

  error_code ec;
  if constexpr (!std::is_same_v<S, Tcp::socket>) {
    c->setDeadline(Clock::now() + config.limits.requestTimeout);
    co_await c->stream.async_handshake(asio::ssl::stream_base::server, into(ec));
    if (ec) co_return;
  }
  beast::flat_buffer buf;
  while (!c->stopping) {
    if (buf.size() == 0) {
      if (buf.capacity() > kIdleBuffer) buf.shrink_to_fit();
      c->setDeadline(Clock::now() + config.limits.idleTimeout);
      co_await readSome(*c, buf, kIdleBuffer, ec);
      if (ec) co_return;  // closed by the client, idle too long, or stopping
    }
    StreamStart start;
    const After next = co_await oneRequest(*c, buf, start);
    if (next == After::kLingerClose) co_await linger(*c, buf);
    if (next == After::kStream) {
      // Nothing more is read: the connection's buffer is not needed.
      buf = beast::flat_buffer();
      co_await stream(c, start);
    }
    if (next != After::kNext) co_return;
  }
}

template <class S>
Task<After> Server::Impl::oneRequest(StreamConn<S>& c, beast::flat_buffer& buf,
                                     StreamStart& stream) {
  const HttpLimits& limits = config.limits;
  const auto started = Clock::now();
  c.setDeadline(started + limits.requestTimeout);
  error_code ec;
  const Refusal late{408, "the request did not arrive within " +
                              std::to_string(limits.requestTimeout.count()) + " ms"};
  const Refusal headTooLarge{431, "the request line and headers are larger than " +
                                      std::to_string(limits.maxHeaderBytes) + " bytes or " +
                                      std::to_string(limits.maxHeaderLines) + " lines"};
  const Refusal bodyTooLarge{
      413, "request body larger than " + std::to_string(limits.maxBodyBytes) + " bytes"};
  Refusal refusal{400, ""};

  // The head: read until its empty line, never past the limit.
  std::size_t headEnd = 0;
  while (true) {
    // Empty lines before a request line are ignored, as HTTP allows.
    const std::string_view data = view(buf);
    const std::size_t lead = data.find_first_not_of("\r\n");
    buf.consume(lead == std::string_view::npos ? data.size() : lead);
    headEnd = FindHeadEnd(view(buf));
    if (headEnd != 0) break;
    if (buf.size() >= limits.maxHeaderBytes)
      co_return co_await refuse(c, headTooLarge, nullptr, started);
    co_await readSome(c, buf, std::min(kHeadChunk, limits.maxHeaderBytes - buf.size()), ec);
    if (ec) {
      if (c.expired) co_return co_await refuse(c, late, nullptr, started);
      co_return After::kClose;
    }
  }
  if (headEnd > limits.maxHeaderBytes) co_return co_await refuse(c, headTooLarge, nullptr, started);
  const std::string_view head = view(buf).substr(0, headEnd);
  const HeadLint lint = LintHead(head);
  if (lint.error) {
    refusal.message = "malformed request: " + *lint.error;
    co_return co_await refuse(c, refusal, nullptr, started);
  }
  RequestParser p(limits);
  p.eager(false);
  p.put(asio::const_buffer(head.data(), head.size()), ec);
  Request& r = p.request;
  const Request* known = r.method.empty() ? nullptr : &r;
  if (ec || !p.is_header_done()) {
    if (p.tooManyLines) co_return co_await refuse(c, headTooLarge, known, started);
    if (ec == bhttp::error::body_limit) co_return co_await refuse(c, bodyTooLarge, known, started);
    refusal.message = "malformed request: ";
    refusal.message += ec ? ec.message() : std::string("incomplete head");
    co_return co_await refuse(c, refusal, known, started);
  }
  buf.consume(headEnd);
  r.authorization = lint.authorization;
  const auto target = ParseTarget(r.target);
  if (!target) {
    refusal.message = "malformed request target";
    co_return co_await refuse(c, refusal, known, started);
  }
  r.path = target->path;
  r.query = target->query;
  if (target->authority) r.host = *target->authority;
  // Codings other than chunked are not served: taken as no body, the bytes
  // of one would be read as the next request.
  if (p.transferEncoding &&
      (r.version < 11 || !p.chunked() || lowerTrimmed(*p.transferEncoding) != "chunked")) {
    refusal.message = "Transfer-Encoding other than chunked is not accepted";
    co_return co_await refuse(c, refusal, &r, started);
  }

  auto decision = exchange.Decide(r);
  if (Reply* refused = std::get_if<Reply>(&decision)) {
    // Without its body read, the connection cannot carry another request;
    // after a malformed one (400) it is not trusted to.
    const int status = refused->status;
    const bool keep = p.is_done() && p.keep_alive() && !c.stopping && status != 400;
    const bool sent = co_await reply(c, std::move(*refused), &r, keep);
    log(&r, status, started);
    if (!sent) co_return After::kClose;
    if (keep) co_return After::kNext;
    co_return p.is_done() ? After::kClose : After::kLingerClose;
  }
  const Plan plan = std::get<Plan>(std::move(decision));

  // The body, decoded as it arrives; the limit holds for chunked bodies too.
  if (!p.is_done()) {
    if (p.expectContinue && r.version >= 11) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      co_await asio::async_write(c.stream, asio::const_buffer(kContinue.data(), kContinue.size()),
                                 into(ec));
      if (ec) co_return After::kClose;
    }
    p.eager(true);
    while (!p.is_done()) {
      std::size_t used = 0;
      if (buf.size() > 0) {
        used = p.put(buf.data(), ec);
        buf.consume(used);
        if (ec == bhttp::error::need_more) {
          ec = {};
          used = 0;
        } else if (ec == bhttp::error::body_limit) {
          co_return co_await refuse(c, bodyTooLarge, &r, started);
        } else if (p.tooManyLines) {
          co_return co_await refuse(c, headTooLarge, &r, started);
        } else if (ec) {
          refusal.message = "malformed request body: " + ec.message();
          co_return co_await refuse(c, refusal, &r, started);
        }
      }
      if (p.is_done()) break;
      if (used > 0) continue;
      // A chunk header or trailer that never ends.
      if (buf.size() > limits.maxHeaderBytes) {
        refusal.message = "malformed request body: chunk line too long";
        co_return co_await refuse(c, refusal, &r, started);
      }
      co_await readSome(c, buf, kBodyChunk, ec);
      if (ec) {
        if (c.expired) co_return co_await refuse(c, late, &r, started);
        co_return After::kClose;
      }
    }
  }
  c.setDeadline(Clock::time_point::max());

  if (plan.route.endpoint == Endpoint::kEvents) {
    stream = StreamStart{std::move(r), plan.route.id, started};
    co_return After::kStream;
  }
  Reply answer;
  if (plan.runs == Runs::kLoop) {
    answer = exchange.Run(plan, p.body);
  } else {
    auto run = [this, plan, body = std::move(p.body)] { return exchange.Run(plan, body); };
    asio::thread_pool& pool = plan.runs == Runs::kTools ? tools : storePool;
    answer = co_await offload<Reply>(pool, std::move(run));
  }
  const int status = answer.status;
  const bool keep = p.keep_alive() && !c.stopping;
  const bool sent = co_await reply(c, std::move(answer), &r, keep);
  log(&r, status, started);
  co_return sent&& keep ? After::kNext : After::kClose;
}

template <class R, class F>
Task<R> Server::Impl::storeCall(F f) {
  if (!store.MayBlock()) co_return f();
  co_return co_await offload<R>(storePool, std::move(f));
}

template <class S>
Task<void> Server::Impl::stream(std::shared_ptr<StreamConn<S>> c, const StreamStart& start) {
  reports::ReportStore& reports = store;
  const Request& r = start.request;
  const std::string& id = start.id;
  std::weak_ptr<StreamConn<S>> weak = c;
  auto changed = [weak, ex = c->socket().get_executor()] {
    asio::post(ex, [weak] {
      if (auto conn = weak.lock()) {
        conn->woken = true;
        conn->wake.cancel();
      }
    });
  };
  struct Opened {
    std::unique_ptr<reports::Subscription> subscription;
    wire::Expected<std::optional<reports::EventPage>> page = std::nullopt;
  };
  auto open = [&reports, id, changed] {
    Opened o;
    o.subscription = reports.Follow(id, changed);
    if (o.subscription) o.page = reports.Events(id, 0);
    return o;
  };
  Opened opened = co_await storeCall<Opened>(std::move(open));
  if (!opened.page || !*opened.page) {
    Reply refused = opened.page ? Api::UnknownReport(id) : Api::StoreFailed(opened.page.error());
    const int status = refused.status;
    co_await reply(*c, std::move(refused), &r, false);
    log(&r, status, start.started);
    co_return;
  }

  bhttp::response<bhttp::empty_body> res{bhttp::status::ok, r.version == 10 ? 10 : 11};
  res.set(bhttp::field::content_type, "text/event-stream");
  res.set(bhttp::field::cache_control, "no-cache");
  // Nothing is read after a stream's request, so the connection ends with
  // the stream. HTTP/1.0 knows no chunks: there the close ends the body.
  res.keep_alive(false);
  const bool chunked = r.version >= 11;
  res.chunked(chunked);
  bhttp::response_serializer<bhttp::empty_body> head{res};
  error_code ec;
  c->setDeadline(Clock::now() + config.limits.requestTimeout);
  co_await bhttp::async_write_header(c->stream, head, into(ec));
  bool ok = !ec;

  std::optional<reports::EventPage> page = std::move(**opened.page);
  while (ok) {
    bool end = page->ended;
    {
      std::string text;
      for (const auto& e : page->events) {
        text += reports::EventLine(e);
        if (protocol::report_status::IsTerminal(e.Status)) {
          end = true;
          break;
        }
      }
      if (!text.empty()) ok = co_await writeChunk(*c, text, chunked);
    }
    const std::size_t next = page->next;
    page.reset();  // nothing of it is kept while the stream sleeps
    if (!ok || end || c->stopping) break;
    // Asleep until the store reports news; a comment line now and then.
    while (ok && !c->woken && !c->stopping) {
      c->setDeadline(Clock::time_point::max());
      c->waiting = true;
      c->wake.expires_after(config.keepAlive);
      co_await c->wake.async_wait(into(ec));
      c->waiting = false;
      if (!ec && !c->woken) ok = co_await writeChunk(*c, reports::kKeepAliveLine, chunked);
    }
    if (!ok || !c->woken) break;
    c->woken = false;
    auto events = [&reports, id, next] { return reports.Events(id, next); };
    auto read =
        co_await storeCall<wire::Expected<std::optional<reports::EventPage>>>(std::move(events));
    // A store that cannot be read ends the stream; the client fetches the
    // report when it ends.
    if (!read || !*read) break;
    page = std::move(**read);
  }
  if (ok && chunked) {
    c->setDeadline(Clock::now() + config.limits.requestTimeout);
    const auto last = bhttp::make_chunk_last();
    co_await asio::async_write(c->stream, last, into(ec));
  }
  auto unsubscribe = [s = std::move(opened.subscription)]() mutable {
    s.reset();
    return true;
  };
  co_await storeCall<bool>(std::move(unsubscribe));
  log(&r, 200, start.started);
}

Task<void> Server::Impl::acceptLoop() {
  asio::steady_timer pause(acceptStrand);
  while (acceptor.is_open()) {
    error_code ec;
    Tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(ioc), into(ec));
    if (ec) {
      if (!acceptor.is_open() || ec == asio::error::operation_aborted) co_return;
      // Out of descriptors (or memory): the pending connection waits in the
      // backlog until a connection ends.
      pause.expires_after(kAcceptRetry);
      co_await pause.async_wait(into(ec));
      continue;
    }
    auto ticket = count.Admit(peerKey(socket));
    if (!ticket) {
      error_code ignored;
      socket.close(ignored);
      continue;
    }
    // Replies go out in one or two writes; without this a second write would
    // wait for the client's delayed ACK (about 40 ms).
    socket.set_option(Tcp::no_delay(true), ec);
    auto ex = socket.get_executor();
    if (tls) {
      auto c = std::make_shared<TlsConn>(std::move(*ticket), std::move(socket), *tls);
      asio::co_spawn(ex, serve(std::move(c)), asio::detached);
    } else {
      auto c = std::make_shared<PlainConn>(std::move(*ticket), std::move(socket));
      asio::co_spawn(ex, serve(std::move(c)), asio::detached);
    }
  }
}

std::vector<std::shared_ptr<Conn>> Server::Impl::liveConnections() {
  std::vector<std::shared_ptr<Conn>> out;
  std::lock_guard lock(liveMu);
  for (auto& [raw, weak] : live) {
    if (auto c = weak.lock()) out.push_back(std::move(c));
  }
  return out;
}

bool Server::Impl::waitForNoConnections(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (count.open() > 0) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Server::Server(const Config& config, const Exchange& exchange, reports::ReportStore& store)
    : impl_(std::make_unique<Impl>(config, exchange, store)) {}

Server::~Server() { Stop(); }

wire::Expected<int> Server::Start() {
  Impl& s = *impl_;
  if (s.started) return wire::Fail("the server is already started");
  raiseFileLimit(s.config.limits);
  if (!s.config.tlsCert.empty()) {
    s.tls.emplace(asio::ssl::context::tls_server);
    s.tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    error_code ec;
    s.tls->use_certificate_chain_file(s.config.tlsCert, ec);
    if (ec)
      return wire::Fail("cannot load the TLS certificate " + s.config.tlsCert + ": " +
                        ec.message());
    s.tls->use_private_key_file(s.config.tlsKey, asio::ssl::context::pem, ec);
    if (ec) return wire::Fail("cannot load the TLS key " + s.config.tlsKey + ": " + ec.message());
    if (SSL_CTX_check_private_key(s.tls->native_handle()) != 1) {
      return wire::Fail("the TLS key " + s.config.tlsKey + " does not belong to the certificate " +
                        s.config.tlsCert);
    }
  }

  const std::string where = s.config.host + ":" + std::to_string(s.config.port);
  error_code ec;
  const auto address =
      asio::ip::make_address(s.config.host == "localhost" ? "127.0.0.1" : s.config.host, ec);
  if (ec) return wire::Fail("cannot listen on " + where + ": not an IP address");
  const Tcp::endpoint endpoint(address, static_cast<unsigned short>(s.config.port));
  const auto fail = [&](const error_code& e) {
    return wire::Fail("cannot listen on " + where + ": " + e.message());
  };
  s.acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail(ec);
  // Lets a restarted service bind at once; unlike SO_REUSEPORT, it never
  // lets a second service share the address.
  s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  s.acceptor.bind(endpoint, ec);
  if (ec) return fail(ec);
  s.acceptor.listen(kListenBacklog, ec);
  if (ec) return fail(ec);
  const int port = s.acceptor.local_endpoint(ec).port();

  asio::co_spawn(s.acceptStrand, s.acceptLoop(), asio::detached);
  const std::size_t n = std::max<std::size_t>(s.config.httpThreads, 1);
  for (std::size_t i = 0; i < n; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
  s.started = true;
  return port;
}

void Server::Stop() {
  Impl& s = *impl_;
  std::call_once(s.stopped, [&s] {
    if (!s.started) return;
    asio::post(s.acceptStrand, [&s] {
      error_code ignored;
      s.acceptor.close(ignored);
    });
    for (const auto& c : s.liveConnections()) c->Shutdown();
    if (!s.waitForNoConnections(kStopGrace)) {
      for (const auto& c : s.liveConnections()) c->ForceClose();
      s.waitForNoConnections(kStopGrace / 4);
    }
    s.work.reset();
    s.ioc.stop();
    for (auto& t : s.threads) t.join();
    s.tools.stop();
    s.tools.join();
    s.storePool.stop();
    s.storePool.join();
  });
}

}  // namespace service::http
