// One connection's request loop: idle wait, head, gate, body, handler,
// reply; each step within its limit.

#include <malloc.h>

#include <algorithm>
#include <string>

#include "service/http/head_lint.h"
#include "service/http/request_parser.h"
#include "service/http/server_impl.h"

namespace service::http {
namespace {

// Reads of a head ask for little at a time, so a slow sender's buffer stays
// small; bodies come in larger reads.
constexpr std::size_t kHeadChunk = 4 * 1024;
// A connection keeps at most this much buffer while it waits for a request.
constexpr std::size_t kIdleBuffer = 4 * 1024;
// A handled body at least this large is followed by malloc_trim.
constexpr std::size_t kTrimAfterBody = 256 * 1024;
// After a refusal the rest of what the client sends is read and dropped for
// a moment, so that the reply reaches it: closing with unread input would
// reset the connection and could lose the reply.
// It ends at the first pause of kLingerQuiet.
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::chrono::milliseconds kLinger{500};
constexpr std::chrono::milliseconds kLingerQuiet{50};

}  // namespace

Refusals::Refusals(const HttpLimits& limits)
    : late{408, "the request did not arrive within " +
                    std::to_string(limits.requestTimeout.count()) + " ms"},
      headTooLarge{431, "the request line and headers are larger than " +
                            std::to_string(limits.maxHeaderBytes) + " bytes or " +
                            std::to_string(limits.maxHeaderLines) + " lines"},
      bodyTooLarge{413,
                   "request body larger than " + std::to_string(limits.maxBodyBytes) + " bytes"} {}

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
  asio::co_spawn(c->socket().get_executor(), watch(c), asio::detached);
  struct Closer {
    Impl& s;
    Conn& c;
    ~Closer() {
      c.Close();
      s.delist(c);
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
    c->headPending = true;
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
Task<std::size_t> Server::Impl::readHead(StreamConn<S>& c, beast::flat_buffer& buf,
                                         Clock::time_point started, After& after) {
  const HttpLimits& limits = config.limits;
  error_code ec;
  std::size_t headEnd = 0;
  while (true) {
    // Empty lines before a request line are ignored, as HTTP allows.
    const std::string_view data = view(buf);
    const std::size_t lead = data.find_first_not_of("\r\n");
    buf.consume(lead == std::string_view::npos ? data.size() : lead);
    headEnd = FindHeadEnd(view(buf));
    if (headEnd != 0) break;
    if (buf.size() >= limits.maxHeaderBytes) {
      after = co_await refuse(c, refusals.headTooLarge, nullptr, started);
      co_return 0;
    }
    co_await readSome(c, buf, std::min(kHeadChunk, limits.maxHeaderBytes - buf.size()), ec);
    if (ec) {
      if (c.expired) after = co_await refuse(c, refusals.late, nullptr, started);
      co_return 0;
    }
  }
  if (headEnd > limits.maxHeaderBytes) {
    after = co_await refuse(c, refusals.headTooLarge, nullptr, started);
    co_return 0;
  }
  co_return headEnd;
}

template <class S>
Task<bool> Server::Impl::parseHead(StreamConn<S>& c, beast::flat_buffer& buf, std::size_t headEnd,
                                   RequestParser& p, Clock::time_point started, After& after) {
  Refusal refusal{400, ""};
  const std::string_view head = view(buf).substr(0, headEnd);
  const HeadLint lint = LintHead(head);
  if (lint.error) {
    refusal.message = "malformed request: " + *lint.error;
    after = co_await refuse(c, refusal, nullptr, started);
    co_return false;
  }
  error_code ec;
  p.eager(false);
  p.put(asio::const_buffer(head.data(), head.size()), ec);
  Request& r = p.request;
  const Request* known = r.method.empty() ? nullptr : &r;
  if (ec || !p.is_header_done()) {
    if (p.tooManyLines) {
      after = co_await refuse(c, refusals.headTooLarge, known, started);
    } else if (ec == bhttp::error::body_limit) {
      after = co_await refuse(c, refusals.bodyTooLarge, known, started);
    } else {
      refusal.message = "malformed request: ";
      refusal.message += ec ? ec.message() : std::string("incomplete head");
      after = co_await refuse(c, refusal, known, started);
    }
    co_return false;
  }
  buf.consume(headEnd);
  r.authorization = lint.authorization;
  const auto target = ParseTarget(r.target);
  if (!target) {
    refusal.message = "malformed request target";
    after = co_await refuse(c, refusal, known, started);
    co_return false;
  }
  r.path = target->path;
  r.query = target->query;
  if (target->authority) r.host = *target->authority;
  // Codings other than chunked are not served: taken as no body, the bytes
  // of one would be read as the next request.
  if (p.transferEncoding &&
      (r.version < 11 || !p.chunked() || lowerTrimmed(*p.transferEncoding) != "chunked")) {
    refusal.message = "Transfer-Encoding other than chunked is not accepted";
    after = co_await refuse(c, refusal, &r, started);
    co_return false;
  }
  co_return true;
}

template <class S>
Task<bool> Server::Impl::readBody(StreamConn<S>& c, beast::flat_buffer& buf, RequestParser& p,
                                  Clock::time_point started, After& after) {
  const HttpLimits& limits = config.limits;
  const Request& r = p.request;
  Refusal refusal{400, ""};
  error_code ec;
  if (p.expectContinue && r.version >= 11) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    co_await asio::async_write(c.stream, asio::const_buffer(kContinue.data(), kContinue.size()),
                               into(ec));
    if (ec) co_return false;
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
        after = co_await refuse(c, refusals.bodyTooLarge, &r, started);
        co_return false;
      } else if (p.tooManyLines) {
        after = co_await refuse(c, refusals.headTooLarge, &r, started);
        co_return false;
      } else if (ec) {
        refusal.message = "malformed request body: " + ec.message();
        after = co_await refuse(c, refusal, &r, started);
        co_return false;
      }
    }
    if (p.is_done()) break;
    if (used > 0) continue;
    // A chunk header or trailer that never ends.
    if (buf.size() > limits.maxHeaderBytes) {
      refusal.message = "malformed request body: chunk line too long";
      after = co_await refuse(c, refusal, &r, started);
      co_return false;
    }
    co_await readSome(c, buf, kBodyChunk, ec);
    if (ec) {
      if (c.expired) after = co_await refuse(c, refusals.late, &r, started);
      co_return false;
    }
  }
  co_return true;
}

template <class S>
Task<Reply> Server::Impl::runTool(StreamConn<S>& c, beast::flat_buffer& buf, const Plan& plan,
                                  std::string body) {
  auto slot = toolRuns.Admit(c.peer);
  if (!slot) {
    const bool peerFull = toolRuns.Reached(c.peer) == ConnectionCount::Cap::kPeer;
    Reply busy = ErrorReply(503, peerFull ? "too many tool runs from this address at once"
                                          : "too many tool runs are waiting");
    busy.retryAfterSeconds = 1;
    co_return busy;
  }
  // While the run is in the pool the socket is read: its end stops the run,
  // or drops it before it starts.
  auto gone = std::make_shared<std::stop_source>();
  auto watching = std::make_shared<ClientWatch>();
  auto self = std::static_pointer_cast<StreamConn<S>>(c.shared_from_this());
  asio::co_spawn(c.socket().get_executor(), watchClient(self, &buf, gone, watching),
                 asio::detached);
  auto run = [this, plan, body = std::move(body), gone,
              slot = std::make_shared<decltype(slot)>(std::move(slot))] {
    if (gone->stop_requested()) return Reply{kClientGone, ""};
    return exchange.Run(plan, body, gone->get_token());
  };
  Reply answer = co_await offload<Reply>(tools, std::move(run));
  co_await endWatch(c, *watching);
  co_return answer;
}

template <class S>
Task<void> Server::Impl::watchClient(std::shared_ptr<StreamConn<S>> c, beast::flat_buffer* keep,
                                     std::shared_ptr<std::stop_source> gone,
                                     std::shared_ptr<ClientWatch> watching) {
  beast::flat_buffer dropped;
  error_code ec;
  while (true) {
    // Bytes of a next request are kept and end the watch: the client is
    // there. A stream's client sends nothing that counts.
    beast::flat_buffer& target = keep ? *keep : dropped;
    const std::size_t n = co_await c->stream.async_read_some(target.prepare(kIdleBuffer), into(ec));
    target.commit(n);
    if (ec || keep) break;
    dropped.clear();
  }
  if (ec && ec != asio::error::operation_aborted) {
    c->clientGone = true;
    if (gone) gone->request_stop();
  }
  watching->done = true;
  c->wake.cancel();
}

template <class S>
Task<void> Server::Impl::endWatch(StreamConn<S>& c, ClientWatch& watching) {
  if (watching.done) co_return;
  error_code ec;
  c.socket().cancel(ec);
  while (!watching.done) {
    c.wake.expires_at(Clock::time_point::max());
    co_await c.wake.async_wait(into(ec));
  }
}

template <class S>
Task<After> Server::Impl::oneRequest(StreamConn<S>& c, beast::flat_buffer& buf,
                                     StreamStart& stream) {
  const auto started = Clock::now();
  c.setDeadline(started + config.limits.requestTimeout);
  After after = After::kClose;
  const std::size_t headEnd = co_await readHead(c, buf, started, after);
  if (headEnd == 0) co_return after;
  RequestParser p(config.limits);
  const bool parsed = co_await parseHead(c, buf, headEnd, p, started, after);
  if (!parsed) co_return after;
  c.headPending = false;
  Request& r = p.request;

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
  // Past the gate: with a token set, the connection has shown it.
  if (!config.token.empty()) c.authenticated = true;

  // The body, decoded as it arrives; the limit holds for chunked bodies too.
  if (!p.is_done()) {
    const bool read = co_await readBody(c, buf, p, started, after);
    if (!read) co_return after;
  }
  c.setDeadline(Clock::time_point::max());

  if (plan.route.endpoint == Endpoint::kEvents) {
    stream = StreamStart{std::move(r), plan.route.id, started};
    co_return After::kStream;
  }
  const std::size_t bodyBytes = p.body.size();
  Reply answer;
  if (plan.runs == Runs::kLoop) {
    answer = exchange.Run(plan, p.body);
  } else if (plan.runs == Runs::kTools) {
    answer = co_await runTool(c, buf, plan, std::move(p.body));
    if (c.clientGone) {
      log(&r, kClientGone, started);
      co_return After::kClose;
    }
  } else {
    auto run = [this, plan, body = std::move(p.body)] { return exchange.Run(plan, body); };
    answer = co_await offload<Reply>(storePool, std::move(run));
  }
  const int status = answer.status;
  const bool keep = p.keep_alive() && !c.stopping;
  const bool sent = co_await reply(c, std::move(answer), &r, keep);
  log(&r, status, started);
  // What a large body and its values took goes back to the system, not
  // only to the allocator's free lists.
  if (bodyBytes >= kTrimAfterBody) malloc_trim(0);
  co_return sent&& keep ? After::kNext : After::kClose;
}

template Task<void> Server::Impl::serve(std::shared_ptr<StreamConn<Tcp::socket>>);
template Task<void> Server::Impl::serve(std::shared_ptr<StreamConn<TlsStream>>);
template Task<void> Server::Impl::watchClient(std::shared_ptr<StreamConn<Tcp::socket>>,
                                              beast::flat_buffer*,
                                              std::shared_ptr<std::stop_source>,
                                              std::shared_ptr<ClientWatch>);
template Task<void> Server::Impl::watchClient(std::shared_ptr<StreamConn<TlsStream>>,
                                              beast::flat_buffer*,
                                              std::shared_ptr<std::stop_source>,
                                              std::shared_ptr<ClientWatch>);
template Task<void> Server::Impl::endWatch(StreamConn<Tcp::socket>&, ClientWatch&);
template Task<void> Server::Impl::endWatch(StreamConn<TlsStream>&, ClientWatch&);

}  // namespace service::http
