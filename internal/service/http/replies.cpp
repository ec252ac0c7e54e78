// Writing answers: a reply, a refusal, an event stream's chunk; the log line.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "service/http/request_log.h"
#include "service/http/server_impl.h"

namespace service::http {
namespace {

// Writes what it can of `rest` and drops that from it; false when the log
// takes no more (a full disk, a closed pipe: the rest of the line is dropped,
// the request is not failed).
bool writeSome(int fd, std::string_view& rest) {
  ssize_t n;
  do {
    n = ::write(fd, rest.data(), rest.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    rest = {};
    return false;
  }
  rest.remove_prefix(static_cast<std::size_t>(n));
  return true;
}

}  // namespace

void Server::Impl::log(const Request* r, int status, Clock::time_point started) {
  if (!logTo) return;
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  // Before its target was read, the target as sent, up to its query.
  const std::string line =
      r ? LogLine(r->method,
                  r->path.empty() ? std::string_view(r->target).substr(0, r->target.find('?'))
                                  : std::string_view(r->path),
                  status, took)
        : LogLine("", "", status, took);
  // One write(2) a line and no lock: a line of at most PIPE_BUF bytes lands
  // whole in a pipe, and in a file opened to append, whatever other threads
  // write. A longer line, or the rest of a short write, goes under the lock.
  const int fd = ::fileno(logTo);
  std::string_view rest = line;
  if (rest.size() <= PIPE_BUF && writeSome(fd, rest) && rest.empty()) return;
  std::lock_guard lock(logMu);
  while (!rest.empty() && writeSome(fd, rest)) {
  }
}

template <class S>
Task<bool> Server::Impl::reply(StreamConn<S>& c, Reply answer, const Request* r, bool keepAlive) {
  const int version = r && r->version == 10 ? 10 : 11;
  bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(answer.status), version};
  res.set(bhttp::field::content_type, "application/json");
  if (answer.status == 401) res.set(bhttp::field::www_authenticate, "Bearer");
  if (!answer.allow.empty()) res.set(bhttp::field::allow, answer.allow);
  if (answer.retryAfterSeconds > 0)
    res.set(bhttp::field::retry_after, std::to_string(answer.retryAfterSeconds));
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

template Task<bool> Server::Impl::reply(StreamConn<Tcp::socket>&, Reply, const Request*, bool);
template Task<bool> Server::Impl::reply(StreamConn<TlsStream>&, Reply, const Request*, bool);
template Task<After> Server::Impl::refuse(StreamConn<Tcp::socket>&, const Refusal&, const Request*,
                                          Clock::time_point);
template Task<After> Server::Impl::refuse(StreamConn<TlsStream>&, const Refusal&, const Request*,
                                          Clock::time_point);
template Task<bool> Server::Impl::writeChunk(StreamConn<Tcp::socket>&, std::string_view, bool);
template Task<bool> Server::Impl::writeChunk(StreamConn<TlsStream>&, std::string_view, bool);

}  // namespace service::http
