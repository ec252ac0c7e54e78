#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "context/context.h"
#include "wire/error.h"

namespace client::detail {

class MultiPool;

// One HTTP exchange as the client sends it.
struct ExchangeRequest {
  std::string_view verb{};            // "Get" or "Post": the word error messages start with
  std::string url{};                  // sent unchanged
  std::string_view token{};           // "Authorization: Bearer <token>" unless empty
  const std::string* body = nullptr;  // a POST with this JSON body when set, else a GET
  bool eventStream = false;           // "Accept: text/event-stream"; only status 200 succeeds
  std::optional<std::chrono::milliseconds> limit{};  // whole exchange, body included
  MultiPool* pool = nullptr;  // where connections are kept between exchanges, if anywhere
  // Read up to kMaxRefusalBody bytes of a refused reply's body and put its
  // sentence after the status: "server returned 400 Bad Request: <sentence>".
  bool readRefusal = false;
};

// Where the body of a successful reply goes.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Takes the next chunk of the body. Returns true once nothing more is
  // needed (the exchange then ends at once), or an error that ends it.
  virtual wire::Expected<bool> Take(std::string_view chunk) = 0;
};

struct ExchangeResult {
  // Empty when the body ended or the sink wanted no more; otherwise the
  // error, of its kind: request not buildable (kInvalidInput), transport
  // (`Get "<url>": <cause>`, kTransport), ended context (kCancelled or
  // kDeadline), time limit (kDeadline), "server returned %s" (kStatus), or
  // the sink's own error.
  wire::Expected<void> outcome;
  // The failure came while a successful reply's body was being read.
  bool duringBody = false;
  // The peer ended that body before its announced end (short of its
  // Content-Length, or chunked without the last chunk); outcome then holds
  // the transport's error, of kind kTruncated.
  bool cut = false;
  // The status code of the reply that counted, 0 when none arrived.
  long status = 0;
};

// Runs one exchange on the calling thread. Nothing is sent when the URL
// holds a control character or the token one other than horizontal tab.
// Returns as soon as the context is cancelled or past its deadline, or the
// limit is reached; no chunk reaches the sink once the context has ended.
// Without a sink a successful reply ends the exchange when its headers have
// arrived; the body of a failed status is read only with readRefusal.
// Any thread; libcurl must have been initialised (Init).
ExchangeResult Exchange(const context::Context& ctx, const ExchangeRequest& request,
                        BodySink* sink);

// Whether a context has ended, cheap enough to ask once per line of a body:
// its stop token, or its deadline against the clock. Any thread.
class EndWatch {
 public:
  explicit EndWatch(const context::Context& ctx) : stop_(ctx.token()), deadline_(ctx.deadline()) {}
  bool ended() const {
    return stop_.stop_requested() || (deadline_ && context::Clock::now() >= *deadline_);
  }

 private:
  std::stop_token stop_;
  std::optional<context::Clock::time_point> deadline_;
};

// The error of an exchange whose context has ended: `Get "<url>": context
// canceled` (kCancelled) or `... context deadline exceeded` (kDeadline).
wire::Error ContextEnded(const context::Context& ctx, const ExchangeRequest& request);

}  // namespace client::detail
