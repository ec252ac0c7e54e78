// An event stream: the connection's coroutine asleep on a timer that the
// report store's notification cuts short.

#include <memory>
#include <optional>
#include <string>

#include "protocol/words.h"
#include "service/http/server_impl.h"
#include "service/reports/event_stream.h"
#include "service/reports/report.h"

namespace service::http {

template <class R, class F>
Task<R> Server::Impl::storeCall(F f) {
  if (!store.MayBlock()) co_return f();
  co_return co_await offload<R>(storePool, std::move(f));
}

template <class S>
Task<StreamOpened> Server::Impl::openStream(std::shared_ptr<StreamConn<S>> c,
                                            const std::string& id) {
  reports::ReportStore& reports = store;
  std::weak_ptr<StreamConn<S>> weak = c;
  auto changed = [weak, ex = c->socket().get_executor()] {
    asio::post(ex, [weak] {
      if (auto conn = weak.lock()) {
        conn->woken = true;
        conn->wake.cancel();
      }
    });
  };
  auto open = [&reports, id, changed] {
    StreamOpened o;
    o.subscription = reports.Follow(id, changed);
    if (o.subscription) o.page = reports.Events(id, 0);
    return o;
  };
  co_return co_await storeCall<StreamOpened>(std::move(open));
}

template <class S>
Task<bool> Server::Impl::writeStreamHead(StreamConn<S>& c, const Request& r) {
  bhttp::response<bhttp::empty_body> res{bhttp::status::ok, r.version == 10 ? 10 : 11};
  res.set(bhttp::field::content_type, "text/event-stream");
  res.set(bhttp::field::cache_control, "no-cache");
  // Nothing is read after a stream's request, so the connection ends with
  // the stream. HTTP/1.0 knows no chunks: there the close ends the body.
  res.keep_alive(false);
  res.chunked(r.version >= 11);
  bhttp::response_serializer<bhttp::empty_body> head{res};
  error_code ec;
  c.setDeadline(Clock::now() + config.limits.requestTimeout);
  co_await bhttp::async_write_header(c.stream, head, into(ec));
  co_return !ec;
}

template <class S>
Task<bool> Server::Impl::awaitNews(StreamConn<S>& c, bool chunked) {
  bool ok = true;
  error_code ec;
  while (ok && !c.woken && !c.stopping && !c.clientGone) {
    c.setDeadline(Clock::time_point::max());
    c.waiting = true;
    c.wake.expires_after(config.keepAlive);
    co_await c.wake.async_wait(into(ec));
    c.waiting = false;
    if (!ec && !c.woken) ok = co_await writeChunk(c, reports::kKeepAliveLine, chunked);
  }
  co_return ok;
}

template <class S>
Task<void> Server::Impl::stream(std::shared_ptr<StreamConn<S>> c, const StreamStart& start) {
  reports::ReportStore& reports = store;
  const Request& r = start.request;
  const std::string& id = start.id;
  StreamOpened opened = co_await openStream(c, id);
  if (!opened.page || !*opened.page) {
    Reply refused = opened.page ? Api::UnknownReport(id) : Api::StoreFailed(opened.page.error());
    const int status = refused.status;
    co_await reply(*c, std::move(refused), &r, false);
    log(&r, status, start.started);
    co_return;
  }

  const bool chunked = r.version >= 11;
  bool ok = co_await writeStreamHead(*c, r);
  if (r.method == "HEAD") ok = false;  // the head alone; the connection closes
  // A client that leaves is noticed at once, not at the next keep-alive line.
  auto watching = std::make_shared<ClientWatch>();
  if (ok)
    asio::co_spawn(c->socket().get_executor(), watchClient(c, nullptr, nullptr, watching),
                   asio::detached);
  else
    watching->done = true;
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
    ok = co_await awaitNews(*c, chunked);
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
  co_await endWatch(*c, *watching);
  if (ok && chunked && !c->clientGone) {
    c->setDeadline(Clock::now() + config.limits.requestTimeout);
    const auto last = bhttp::make_chunk_last();
    error_code ec;
    co_await asio::async_write(c->stream, last, into(ec));
  }
  auto unsubscribe = [s = std::move(opened.subscription)]() mutable {
    s.reset();
    return true;
  };
  co_await storeCall<bool>(std::move(unsubscribe));
  log(&r, 200, start.started);
}

template Task<void> Server::Impl::stream(std::shared_ptr<StreamConn<Tcp::socket>>,
                                         const StreamStart&);
template Task<void> Server::Impl::stream(std::shared_ptr<StreamConn<TlsStream>>,
                                         const StreamStart&);

}  // namespace service::http
