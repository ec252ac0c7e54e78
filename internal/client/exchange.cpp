#include "client/exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stop_token>

#include "client/multi_pool.h"
#include "client/refusal.h"
#include "client/status_text.h"
#include "libcurl/init.h"
#include "text/ascii_case.h"
#include "text/control.h"

namespace client::detail {

namespace {

using context::Clock;

// The longest single wait; libcurl's own timers shorten it.
constexpr std::chrono::milliseconds kMaxWait{60'000};

bool holdsControl(std::string_view text, bool tabAllowed) {
  return std::any_of(text.begin(), text.end(), [tabAllowed](char c) {
    return text::IsControl(c) && !(tabAllowed && c == '\t');
  });
}

// "…" around `text`, control characters written as escapes so that the
// message shows what was refused without carrying it.
std::string quoted(std::string_view text) {
  return "\"" + text::EscapeControls(text, text::ControlEscape::kShortForms) + "\"";
}

std::string durationText(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

// `Get "<url>": <cause>`, the form of every failure of a sent request.
std::string failureText(const ExchangeRequest& request, std::string_view cause) {
  std::string message(request.verb);
  message.append(" \"").append(request.url).append("\": ").append(cause);
  return message;
}

wire::ErrorKind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return wire::ErrorKind::kInvalidInput;
    case CURLE_OPERATION_TIMEDOUT:
      return wire::ErrorKind::kDeadline;
    default:
      return wire::ErrorKind::kTransport;
  }
}

// What the callbacks learn about the reply while libcurl runs the transfer.
struct Transfer {
  Transfer(const context::Context& ctx, const ExchangeRequest& r, BodySink* s)
      : watch(ctx), request(r), sink(s) {}

  EndWatch watch;
  const ExchangeRequest& request;
  BodySink* sink;
  std::string statusLine;  // of the reply being read (the last one after redirects)
  bool location = false;   // that reply carries a Location header
  bool finalSeen = false;  // the headers of the reply that counts are complete
  bool accepted = false;   // ... and its status is a success
  bool finished = false;   // nothing more is wanted: end the exchange now
  bool ended = false;      // ... because the context ended while the body was arriving
  std::optional<wire::Error> failure;
  bool readingRefusal = false;  // collecting a refused reply's body into `refusal`
  std::string refusal;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  bool acceptable(long code) const {
    return request.eventStream ? code == 200 : code >= 200 && code <= 299;
  }

  // Ends reading a refused reply: its sentence, if any, goes after the status.
  void endRefusal() {
    if (!readingRefusal) return;
    readingRefusal = false;
    finished = true;
    if (const std::string sentence = RefusalSentence(refusal); !sentence.empty() && failure) {
      failure->message.append(": ").append(sentence);
    }
  }

  void endOfHeaders() {
    const long code = StatusCode(statusLine);
    if (code >= 100 && code < 200) return;  // an interim reply; the real one follows
    // libcurl follows a redirect with a Location itself; the next reply counts.
    if (code >= 300 && code < 400 && location) return;
    finalSeen = true;
    if (!acceptable(code)) {
      failure = wire::Error{"server returned " + StatusText(statusLine), wire::ErrorKind::kStatus};
      if (request.readRefusal) {
        readingRefusal = true;
      } else {
        finished = true;
      }
      return;
    }
    accepted = true;
    if (sink == nullptr) finished = true;
  }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (t.finalSeen) return length;  // trailers
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    t.statusLine.assign(line);
    t.location = false;
  } else if (line == "\r\n" || line == "\n") {
    t.endOfHeaders();
  } else if (text::StartsWithAsciiNoCase(line, "location:")) {
    // libcurl follows the first Location with a value; blank ones it skips.
    if (line.substr(9).find_first_not_of(" \t\r\n") != std::string_view::npos) t.location = true;
  }
  return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (t.readingRefusal) {
    t.refusal.append(data, std::min(length, kMaxRefusalBody - t.refusal.size()));
    if (t.refusal.size() >= kMaxRefusalBody) t.endRefusal();
    return length;
  }
  // Bytes that come after the end was decided are dropped; the exchange
  // ends when libcurl returns from this round of reading.
  if (t.finished || !t.accepted) return length;
  // libcurl reads on while data waits in the socket, so a flood would only
  // be noticed to outlast the context after it; every chunk asks instead.
  // A failure aborts the transfer at once (a short count is a write error).
  if (t.watch.ended()) {
    t.ended = true;
    t.finished = true;
    return 0;
  }
  wire::Expected<bool> taken = t.sink->Take(std::string_view(data, length));
  if (!taken) {
    t.failure = std::move(taken.error());
    t.finished = true;
    return 0;
  }
  if (*taken) t.finished = true;
  return length;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class Runner {
 public:
  Runner(const context::Context& ctx, const ExchangeRequest& request, Transfer& transfer)
      : ctx_(ctx), request_(request), t_(transfer) {}

  ExchangeResult run(CURLM* multi, CURL* easy) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      return fail("cannot start the transfer", wire::ErrorKind::kTransport);
    }
    const auto start = Clock::now();
    std::optional<Clock::time_point> limitAt;
    if (request_.limit) limitAt = start + *request_.limit;
    const std::optional<Clock::time_point> deadline = ctx_.deadline();

    std::atomic<bool> stopped{false};
    // Wakes the poll below from whichever thread cancels the context.
    std::stop_callback onStop(ctx_.token(), [&stopped, multi] {
      stopped.store(true);
      curl_multi_wakeup(multi);
    });

    for (;;) {
      int running = 0;
      const CURLMcode mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK) return fail(curl_multi_strerror(mc), wire::ErrorKind::kTransport);

      std::optional<CURLcode> done;
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) done = msg->data.result;
      }
      if (t_.finished) {
        if (t_.ended) return contextEnded();
        // A failed status, or the sink's failure while reading the body.
        if (t_.failure) return {std::unexpected(std::move(*t_.failure)), t_.accepted};
        return {};
      }
      // Before the transfer's own end: a context that ended while the last
      // of the reply was being read ends the exchange all the same.
      if (stopped.load() || ctx_.done()) return contextEnded();
      if (done && t_.readingRefusal) {
        // Whatever ended the refused reply's body, the status is the answer.
        t_.endRefusal();
        return {std::unexpected(std::move(*t_.failure)), false};
      }
      if (done) return completed(*done);

      const auto now = Clock::now();
      if (limitAt && now >= *limitAt) {
        return fail("timed out after " + durationText(*request_.limit), wire::ErrorKind::kDeadline);
      }
      if (deadline && now >= *deadline) return contextEnded();

      auto wait = kMaxWait;
      for (const auto& at : {limitAt, deadline}) {
        if (!at) continue;
        // Rounded up, so the wait never ends just short of the moment.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - now);
        wait = std::min(wait, left);
      }
      if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK) {
        return fail("waiting for the connection failed", wire::ErrorKind::kTransport);
      }
    }
  }

 private:
  ExchangeResult fail(std::string_view cause, wire::ErrorKind kind) {
    // A failure after a successful status line was a failure to read the body.
    return {std::unexpected(wire::Error{failureText(request_, cause), kind}), t_.accepted};
  }

  ExchangeResult contextEnded() {
    return {std::unexpected(ContextEnded(ctx_, request_)), t_.accepted};
  }

  ExchangeResult completed(CURLcode code) {
    if (code != CURLE_OK) {
      ExchangeResult failed =
          fail(t_.errorBuffer[0] != '\0' ? t_.errorBuffer : curl_easy_strerror(code), kindOf(code));
      // The connection ended in good order, but before the body's announced end.
      failed.cut = t_.accepted && code == CURLE_PARTIAL_FILE;
      if (failed.cut) failed.outcome.error().kind = wire::ErrorKind::kTruncated;
      return failed;
    }
    if (!t_.finalSeen) {
      // The transfer ended on a reply it did not follow further: that reply
      // counts, whatever its Location said.
      t_.location = false;
      t_.endOfHeaders();
      t_.endRefusal();
      if (t_.failure) return {std::unexpected(std::move(*t_.failure)), false};
    }
    return {};
  }

  const context::Context& ctx_;
  const ExchangeRequest& request_;
  Transfer& t_;
};

}  // namespace

wire::Error ContextEnded(const context::Context& ctx, const ExchangeRequest& request) {
  std::optional<context::Reason> why = ctx.reason();
  if (!why) {
    // Asked a moment early (a rounded wait): the deadline is what ends it.
    const auto deadline = ctx.deadline();
    why = deadline && Clock::now() >= *deadline ? context::Reason::kDeadlineExceeded
                                                : context::Reason::kCanceled;
  }
  const wire::ErrorKind kind = *why == context::Reason::kDeadlineExceeded
                                   ? wire::ErrorKind::kDeadline
                                   : wire::ErrorKind::kCancelled;
  return wire::Error{failureText(request, context::ReasonText(*why)), kind};
}

namespace {

ExchangeResult refused(wire::ErrorKind kind, std::string message) {
  return ExchangeResult{std::unexpected(wire::Error{std::move(message), kind}), false};
}

// The request's own header lines; false when one could not be added.
bool addHeaders(const ExchangeRequest& request, std::unique_ptr<curl_slist, ListDeleter>& headers) {
  const auto addHeader = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) return false;
    headers.release();
    headers.reset(grown);
    return true;
  };
  bool headersOk = true;
  if (!request.token.empty()) {
    headersOk &= addHeader("Authorization: Bearer " + std::string(request.token));
  }
  if (request.body != nullptr) {
    headersOk &= addHeader("Content-Type: application/json");
    // No "Expect: 100-continue" round: the service answers a POST at once.
    headersOk &= addHeader("Expect:");
  }
  if (request.eventStream) headersOk &= addHeader("Accept: text/event-stream");
  return headersOk;
}

void setOptions(CURL* e, const ExchangeRequest& request, Transfer& transfer, curl_slist* headers) {
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);  // the path goes out character for character
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);    // many threads; no SIGALRM for name look-ups
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  if (headers != nullptr) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  if (request.body != nullptr) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
  }
}

}  // namespace

ExchangeResult Exchange(const context::Context& ctx, const ExchangeRequest& request,
                        BodySink* sink) {
  // Checked here because libcurl would put both on the wire as they are.
  if (holdsControl(request.url, false)) {
    return refused(wire::ErrorKind::kInvalidInput,
                   "parse " + quoted(request.url) + ": invalid control character in URL");
  }
  if (holdsControl(request.token, true)) {
    return refused(
        wire::ErrorKind::kInvalidInput,
        failureText(request, "invalid value for header \"Authorization\" (control character)"));
  }
  if (ctx.done()) return ExchangeResult{std::unexpected(ContextEnded(ctx, request)), false};

  libcurl::Init();
  Transfer transfer(ctx, request, sink);
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) {
    return refused(wire::ErrorKind::kTransport, failureText(request, "cannot create the transfer"));
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (!addHeaders(request, headers)) {
    return refused(wire::ErrorKind::kTransport,
                   failureText(request, "cannot build the request headers"));
  }
  CURL* e = easy.get();
  setOptions(e, request, transfer, headers.get());

  CURLM* multi = request.pool != nullptr ? request.pool->Acquire() : curl_multi_init();
  if (multi == nullptr) {
    return refused(wire::ErrorKind::kTransport, failureText(request, "cannot create the transfer"));
  }

  ExchangeResult result = Runner(ctx, request, transfer).run(multi, e);
  if (transfer.finalSeen) result.status = StatusCode(transfer.statusLine);

  // Removing an unfinished transfer closes its connection; a finished one
  // leaves its connection in the multi handle for the next exchange.
  curl_multi_remove_handle(multi, e);
  if (request.pool != nullptr) {
    request.pool->Release(multi);
  } else {
    curl_multi_cleanup(multi);
  }
  return result;
}

}  // namespace client::detail
