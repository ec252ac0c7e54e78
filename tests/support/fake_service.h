#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// An address where nothing listens. Port 1 is never handed out as an
// ephemeral port, so unlike the port of a service that has just stopped it
// cannot be taken by another test running at the same time.
inline constexpr const char* kNothingListens = "http://127.0.0.1:1";

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived on the wire.
struct Request {
  std::string method;  // "GET"
  std::string target;  // "/api/v1/health?x=1", exactly as sent
  Headers headers;     // in arrival order, names as sent; value without the
                       // white space after the colon, trailing spaces kept
  std::string body;    // Content-Length or chunked body, decoded

  // The first header of that name (case-insensitive), or "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

// A piece of a reply body, sent after a delay.
struct Piece {
  std::string bytes;
  std::chrono::milliseconds delay{0};
};

// How the server answers one request. A fault is a field of the script, not
// new server code.
struct Reply {
  std::string statusLine = "HTTP/1.1 200 OK";  // sent verbatim, CR LF added
  Headers headers;                             // sent verbatim, in order
  std::chrono::milliseconds headerDelay{0};    // wait before the status line
  std::vector<Piece> body;                     // sent in order
  // Add Content-Length of the whole body (not when `headers` already has a
  // Content-Length or Transfer-Encoding).
  bool contentLength = true;
  enum class End {
    kClose,  // close the connection after the body
    kStall,  // keep the connection open, send nothing more, until the
             // peer closes or the service is destroyed
    kReset,  // abort the connection (RST) after the body pieces
  } end = End::kClose;
  bool neverAnswer = false;  // accept the request, send nothing at all

  // 200 with Content-Type application/json and the body at once.
  static Reply Json(std::string body, std::string statusLine = "HTTP/1.1 200 OK");
  // A status line with an empty body ("HTTP/1.1 404 Not Found").
  static Reply Status(std::string statusLine);
  // 200 text/event-stream, no Content-Length, the given pieces, then `end`.
  static Reply Events(std::vector<Piece> pieces, End end = End::kClose);
};

// An HTTP/1.1 server on 127.0.0.1 with an ephemeral port, started by the
// constructor and stopped by the destructor (which also ends stalled
// connections at once). Records every request. Thread-safe: every member may
// be called from any thread, also while requests are being served.
//
// One request per connection, one thread per connection: every reply gets
// "Connection: close" unless its headers name Connection themselves, so
// clients never reuse a connection (the server closes it either way). "Expect: 100-continue" is
// answered with "HTTP/1.1 100 Continue" before the body is read. The constructor throws
// std::runtime_error when it cannot listen.
class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  int port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"

  // Answers every request of that method and exact target with `reply`.
  void on(std::string method, std::string target, Reply reply);
  // Answers consecutive requests with consecutive replies; the last repeats.
  // Replaces an earlier script of the same route; an empty list answers 404.
  void onSequence(std::string method, std::string target, std::vector<Reply> replies);
  // Fallback for requests no route matches (default: 404 Not Found). Runs on
  // the connection's thread, without the service's lock held.
  void onOther(std::function<Reply(const Request&)> handler);

  // Every request so far, in order of arrival (recorded before it is answered).
  std::vector<Request> requests() const;
  std::size_t requestCount() const;
  // Waits until at least `n` requests have arrived; false on time-out.
  bool waitForRequests(std::size_t n,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testsupport
