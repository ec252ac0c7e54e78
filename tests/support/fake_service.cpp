#include "support/fake_service.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "support/loopback_socket.h"
#include "text/ascii_case.h"

namespace testsupport {

namespace {

bool hasHeaderIn(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return text::EqualsAsciiNoCase(h.first, name); });
}

// Only the white space after the colon: trailing spaces stay, since a test
// may need to see them (a token of spaces after "Bearer ").
std::string_view trimLeading(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::string Request::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (text::EqualsAsciiNoCase(n, name)) return v;
  return {};
}

bool Request::hasHeader(std::string_view name) const { return hasHeaderIn(headers, name); }

Reply Reply::Json(std::string body, std::string statusLine) {
  Reply r;
  r.statusLine = std::move(statusLine);
  r.headers = {{"Content-Type", "application/json"}};
  r.body = {Piece{std::move(body), {}}};
  return r;
}

Reply Reply::Status(std::string statusLine) {
  Reply r;
  r.statusLine = std::move(statusLine);
  return r;
}

Reply Reply::Events(std::vector<Piece> pieces, End end) {
  Reply r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
  r.body = std::move(pieces);
  r.contentLength = false;
  r.end = end;
  return r;
}

struct FakeService::Impl {
  struct Route {
    std::vector<Reply> replies;
    std::size_t next = 0;
  };

  loopback::Socket listenFd = loopback::kNoSocket;
  int port = 0;

  mutable std::mutex mu;
  mutable std::condition_variable cv;  // requests arrived, or stopping
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Route> routes;
  std::function<Reply(const Request&)> fallback;
  std::vector<Request> requests;
  std::set<loopback::Socket> openFds;  // connection sockets, shut down by the destructor
  std::map<std::uint64_t, std::thread> workers;
  std::vector<std::uint64_t> finished;  // workers that ended and wait to be joined
  std::uint64_t nextWorker = 0;
  std::thread acceptor;

  void acceptLoop();
  void serve(loopback::Socket fd);
  std::optional<Request> readRequest(loopback::Socket fd, std::string& buffer);
  Reply replyFor(const Request& request);
  bool sendAll(loopback::Socket fd, std::string_view bytes);
  // Sleeps for `d` unless the service stops first; false when stopping.
  bool pause(std::chrono::milliseconds d);
  // Blocks until the peer closes, or the service stops.
  void waitForEnd(loopback::Socket fd);
  void closeFd(loopback::Socket fd, bool reset);
  void joinFinishedLocked(std::unique_lock<std::mutex>& lock);
};

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.fallback = [](const Request&) { return Reply::Status("HTTP/1.1 404 Not Found"); };
  s.listenFd = loopback::Listen(s.port);
  s.acceptor = std::thread([&s] { s.acceptLoop(); });
}

FakeService::~FakeService() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mu);
    s.stopping = true;
    // Wakes blocked recv/send/poll calls on every connection at once.
    for (loopback::Socket fd : s.openFds) loopback::Interrupt(fd);
  }
  s.cv.notify_all();
  loopback::WakeAccept(s.listenFd, s.port);
  s.acceptor.join();
  loopback::Close(s.listenFd, false);
  std::map<std::uint64_t, std::thread> workers;
  {
    std::lock_guard lock(s.mu);
    workers.swap(s.workers);
  }
  for (auto& [id, t] : workers) t.join();
}

int FakeService::port() const { return impl_->port; }

std::string FakeService::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeService::on(std::string method, std::string target, Reply reply) {
  onSequence(std::move(method), std::move(target), {std::move(reply)});
}

void FakeService::onSequence(std::string method, std::string target, std::vector<Reply> replies) {
  if (replies.empty()) replies.push_back(Reply::Status("HTTP/1.1 404 Not Found"));
  std::lock_guard lock(impl_->mu);
  impl_->routes[{std::move(method), std::move(target)}] = Impl::Route{std::move(replies), 0};
}

void FakeService::onOther(std::function<Reply(const Request&)> handler) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(handler);
}

std::vector<Request> FakeService::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests;
}

std::size_t FakeService::requestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requests.size();
}

bool FakeService::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

void FakeService::Impl::acceptLoop() {
  for (;;) {
    bool retry = false;
    loopback::Socket fd = loopback::Accept(listenFd, retry);
    std::unique_lock lock(mu);
    joinFinishedLocked(lock);
    if (stopping) {
      if (fd != loopback::kNoSocket) loopback::Close(fd, false);
      return;
    }
    if (fd == loopback::kNoSocket) {
      if (retry) continue;
      return;
    }
    openFds.insert(fd);
    std::uint64_t id = nextWorker++;
    workers.emplace(id, std::thread([this, fd, id] {
                      serve(fd);
                      std::lock_guard done(mu);
                      finished.push_back(id);
                    }));
  }
}

void FakeService::Impl::joinFinishedLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> done;
  for (auto id : finished) {
    auto it = workers.find(id);
    if (it == workers.end()) continue;
    done.push_back(std::move(it->second));
    workers.erase(it);
  }
  finished.clear();
  lock.unlock();
  for (auto& t : done) t.join();
  lock.lock();
}

void FakeService::Impl::closeFd(loopback::Socket fd, bool reset) {
  {
    // Out of the set before close, so the destructor never shuts down a reused number.
    std::lock_guard lock(mu);
    openFds.erase(fd);
  }
  loopback::Close(fd, reset);
}

bool FakeService::Impl::sendAll(loopback::Socket fd, std::string_view bytes) {
  while (!bytes.empty()) {
    long n = loopback::Send(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool FakeService::Impl::pause(std::chrono::milliseconds d) {
  std::unique_lock lock(mu);
  if (d.count() > 0) cv.wait_for(lock, d, [&] { return stopping; });
  return !stopping;
}

void FakeService::Impl::waitForEnd(loopback::Socket fd) {
  // Reads and discards until the peer closes or the destructor shuts the socket down.
  char buf[4096];
  for (;;) {
    long n = loopback::Receive(fd, buf, sizeof buf);
    if (n <= 0) return;
  }
}

namespace {

// Reads more bytes into `buffer`; false on end of stream or error.
bool readMore(loopback::Socket fd, std::string& buffer) {
  char buf[16384];
  for (;;) {
    long n = loopback::Receive(fd, buf, sizeof buf);
    if (n <= 0) return false;
    buffer.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

// Waits until `buffer` holds a line ending in LF at or after `from`; returns its end.
std::optional<std::size_t> lineEnd(loopback::Socket fd, std::string& buffer, std::size_t from) {
  for (;;) {
    auto pos = buffer.find('\n', from);
    if (pos != std::string::npos) return pos;
    if (!readMore(fd, buffer)) return std::nullopt;
  }
}

}  // namespace

std::optional<Request> FakeService::Impl::readRequest(loopback::Socket fd, std::string& buffer) {
  std::size_t headEnd;
  for (;;) {
    headEnd = buffer.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      headEnd += 4;
      break;
    }
    if (!readMore(fd, buffer)) return std::nullopt;
  }
  std::string_view head(buffer.data(), headEnd - 4);
  Request req;
  auto lineStop = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineStop);
  auto sp1 = requestLine.find(' ');
  auto sp2 = requestLine.rfind(' ');
  if (sp1 == std::string_view::npos) return std::nullopt;
  req.method = std::string(requestLine.substr(0, sp1));
  req.target =
      std::string(requestLine.substr(sp1 + 1, sp2 > sp1 ? sp2 - sp1 - 1 : std::string_view::npos));
  std::size_t pos = lineStop == std::string_view::npos ? head.size() : lineStop + 2;
  while (pos < head.size()) {
    auto next = head.find("\r\n", pos);
    if (next == std::string_view::npos) next = head.size();
    std::string_view line = head.substr(pos, next - pos);
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
      req.headers.emplace_back(std::string(line.substr(0, colon)),
                               std::string(trimLeading(line.substr(colon + 1))));
    pos = next + 2;
  }
  buffer.erase(0, headEnd);

  // libcurl waits for this before sending a large body.
  if (text::EqualsAsciiNoCase(req.header("Expect"), "100-continue") &&
      !sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
    return std::nullopt;

  if (text::EqualsAsciiNoCase(req.header("Transfer-Encoding"), "chunked")) {
    for (;;) {
      auto end = lineEnd(fd, buffer, 0);
      if (!end) return std::nullopt;
      std::size_t size = std::strtoul(buffer.c_str(), nullptr, 16);
      buffer.erase(0, *end + 1);
      if (size == 0) {
        // Trailers up to the empty line.
        for (;;) {
          auto t = lineEnd(fd, buffer, 0);
          if (!t) return std::nullopt;
          bool empty = *t == 0 || (*t == 1 && buffer[0] == '\r');
          buffer.erase(0, *t + 1);
          if (empty) break;
        }
        break;
      }
      while (buffer.size() < size + 2)
        if (!readMore(fd, buffer)) return std::nullopt;
      req.body.append(buffer, 0, size);
      buffer.erase(0, size + 2);
    }
  } else if (req.hasHeader("Content-Length")) {
    std::size_t size = std::strtoul(req.header("Content-Length").c_str(), nullptr, 10);
    while (buffer.size() < size)
      if (!readMore(fd, buffer)) return std::nullopt;
    req.body = buffer.substr(0, size);
    buffer.erase(0, size);
  }
  return req;
}

Reply FakeService::Impl::replyFor(const Request& request) {
  std::function<Reply(const Request&)> handler;
  {
    std::lock_guard lock(mu);
    auto it = routes.find({request.method, request.target});
    if (it != routes.end()) {
      Route& r = it->second;
      Reply reply = r.replies[std::min(r.next, r.replies.size() - 1)];
      if (r.next < r.replies.size()) ++r.next;
      return reply;
    }
    handler = fallback;
  }
  // Outside the lock: the handler may look at the recorded requests.
  return handler ? handler(request) : Reply::Status("HTTP/1.1 404 Not Found");
}

void FakeService::Impl::serve(loopback::Socket fd) {
  std::string buffer;
  std::optional<Request> req = readRequest(fd, buffer);
  if (!req) {
    closeFd(fd, false);
    return;
  }
  {
    std::lock_guard lock(mu);
    requests.push_back(*req);
  }
  cv.notify_all();
  Reply reply = replyFor(*req);

  if (reply.neverAnswer) {
    waitForEnd(fd);
    closeFd(fd, false);
    return;
  }
  if (!pause(reply.headerDelay)) {
    closeFd(fd, false);
    return;
  }
  std::string head = reply.statusLine + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  if (reply.contentLength && !hasHeaderIn(reply.headers, "Content-Length") &&
      !hasHeaderIn(reply.headers, "Transfer-Encoding")) {
    std::size_t total = 0;
    for (const auto& p : reply.body) total += p.bytes.size();
    head += "Content-Length: " + std::to_string(total) + "\r\n";
  }
  // One request per connection: tell the client not to reuse it.
  if (!hasHeaderIn(reply.headers, "Connection")) head += "Connection: close\r\n";
  head += "\r\n";
  bool ok = sendAll(fd, head);
  for (const auto& piece : reply.body) {
    if (!ok) break;
    ok = pause(piece.delay) && sendAll(fd, piece.bytes);
  }
  if (ok && reply.end == Reply::End::kStall) waitForEnd(fd);
  closeFd(fd, ok && reply.end == Reply::End::kReset);
}

}  // namespace testsupport
