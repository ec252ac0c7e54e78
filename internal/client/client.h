#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/tool.h"
#include "client/records.h"
#include "context/context.h"
#include "queue/progress_event.h"
#include "wire/error.h"
#include "wire/object.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace client {

namespace detail {
class EndWatch;
class MultiPool;
struct ExchangeRequest;
}  // namespace detail

// The limit of one exchange, from the start of sending to the end of the body.
inline constexpr std::chrono::milliseconds kExchangeLimit{30'000};

// Longest event line, line feed excluded.
inline constexpr std::size_t kMaxEventLine = 65'535;

// Most bytes of a reply body the first value may take (64 MiB).
inline constexpr std::size_t kMaxReplyBody = 64 * 1024 * 1024;

// Most records one list of a reply may hold (tools, checks).
inline constexpr std::size_t kMaxListRecords = 100'000;

// Most memory the records decoded from one reply may take (256 MiB).
inline constexpr std::size_t kMaxDecodedBytes = 256 * 1024 * 1024;

inline constexpr std::string_view kInvalidEndpoint =
    "enter a valid API URL beginning with http:// or https://";

// What LoadCatalog returns on success.
struct Catalog {
  Health health;
  std::vector<catalog::Tool> tools;
};

class Client;
using ClientHandle = std::shared_ptr<const Client>;

// Options that tests shorten; the program always uses the defaults.
struct Options {
  std::chrono::milliseconds exchangeLimit = kExchangeLimit;
  // A reply whose first value does not end within this many bytes fails with
  // "decode response: reply body longer than %d bytes" (kLimit). The event
  // stream has no such bound; its lines have kMaxEventLine.
  std::size_t maxReplyBody = kMaxReplyBody;
  // A list of a reply with more records fails with "decode response: more
  // than %d records in a list" (kLimit). A report list holds no more than
  // the limit it asked for, whatever this says.
  std::size_t maxListRecords = kMaxListRecords;
  // Records whose memory, counted as they are decoded, passes this fail with
  // "decode response: decoded records larger than %d bytes" (kLimit).
  std::size_t maxDecodedBytes = kMaxDecodedBytes;
  // A refused request's error carries the service's sentence after the
  // status ("server returned 400 Bad Request: the port must be 1 to 65535"),
  // read from a body of the form {"error":"..."}. The desktop leaves it off:
  // its messages are the status alone.
  bool readRefusalBody = false;
};

// Builds a client from what the operator typed: the endpoint is trimmed of
// Unicode white space and must be an http or https URL with a host (otherwise
// the error kInvalidEndpoint, of kind kInvalidInput); the token is kept
// exactly. Sends nothing. Any thread.
wire::Expected<ClientHandle> New(std::string_view endpoint, std::string_view token);
wire::Expected<ClientHandle> New(std::string_view endpoint, std::string_view token,
                                 const Options& options);

// The service client handle: immutable once built, shared by reference, no
// lock. Any number of calls may run at once, from any threads. Every call
// blocks its caller until done and ends at once when its context ends.
// Every error carries its kind: kInvalidInput (a request that cannot be
// built), kTransport, kStatus, kCancelled, kDeadline (the context's or the
// exchange limit), kLimit, kTruncated (a body cut short), or the reader's.
// A context that ends while a reply is decoded ends the call within moments,
// as one that ends while the body arrives: "decode response: " and the
// context's error (kCancelled, kDeadline); such a call never succeeds.
class Client {
 public:
  const std::string& baseURL() const { return baseURL_; }
  const std::string& token() const { return token_; }

  // GET /api/v1/health then /api/v1/tools, under the one context.
  // Errors: "health request: %w" or "catalog request: %w".
  wire::Expected<Catalog> LoadCatalog(const context::Context& ctx) const;

  // POST /api/v1/tools/<id>/run with `input` as the body. The absent map when
  // the service replied null. Errors of post, unchanged.
  wire::Expected<wire::Object> RunTool(const context::Context& ctx, std::string_view toolID,
                                       const wire::TextMap& input) const;
  // The same with "consent": true beside the input: the operator consents
  // to a tool whose traffic the target could take for an attack (the
  // command line's run --consent). The desktop never sends it.
  wire::Expected<wire::Object> RunToolWithConsent(const context::Context& ctx,
                                                  std::string_view toolID,
                                                  const wire::TextMap& input) const;

  // POST /api/v1/reports with {"domain","profile"}.
  wire::Expected<ReportDetail> CreateReport(const context::Context& ctx, std::string_view domain,
                                            std::string_view profile) const;

  // GET /api/v1/reports/<id>.
  wire::Expected<ReportDetail> GetReport(const context::Context& ctx, std::string_view id) const;

  // POST /api/v1/reports/<id>/cancel with {}; the reply is discarded.
  wire::Expected<void> CancelReport(const context::Context& ctx, std::string_view id) const;

  // GET /api/v1/reports/<id>/events: hands each decoded event to `onEvent`
  // on the calling thread, in line order, until a terminal status, the end of
  // the body, an error or the context's end; no event is handed over once the
  // context has ended. No overall time limit. The event is one record reused
  // for every line: a callback that keeps it copies it.
  using EventCallback = std::function<void(const queue::ProgressEvent&)>;
  wire::Expected<void> StreamReportEvents(const context::Context& ctx, std::string_view id,
                                          const EventCallback& onEvent) const;

  // GET /api/v1/reports?limit=N&before=ID: one page of the service's reports,
  // newest first, by the contract in client/report_list.h. Nothing when the
  // service answers 404 or 405 (it keeps no list). Errors of get, or
  // kInvalidInput for a limit outside 1 to kMaxReportListLimit (nothing sent);
  // a reply of more than `limit` reports is a decode failure ("decode
  // response: more than %d records in a list", kLimit).
  wire::Expected<std::optional<std::vector<ReportDetail>>> ListReports(
      const context::Context& ctx, int limit, std::string_view before) const;

  Client(std::string baseURL, std::string token, Options options);

 private:
  // What the reader may make of one reply, asking `watch` on the way.
  wire::ReadLimits readLimits(const detail::EndWatch& watch, const context::Context& ctx,
                              const detail::ExchangeRequest& request) const;
  // Send, then read a successful reply into `target` (none: not read). The
  // reply's status code goes to `status` when given (0 when none arrived).
  wire::Expected<void> exchange(const context::Context& ctx, const detail::ExchangeRequest& request,
                                const wire::ReplyReader::Decode* target,
                                long* status = nullptr) const;
  wire::Expected<void> get(const context::Context& ctx, std::string_view path,
                           const wire::ReplyReader::Decode& target) const;
  wire::Expected<void> post(const context::Context& ctx, std::string_view path,
                            const wire::TextMap& body,
                            const wire::ReplyReader::Decode* target) const;  // nullptr: none
  // The same with a body already written as JSON.
  wire::Expected<void> postJson(const context::Context& ctx, std::string_view path,
                                const std::string& json,
                                const wire::ReplyReader::Decode* target) const;

  std::string baseURL_;
  std::string token_;
  Options options_;
  // Idle connections kept for the next exchange; internally locked, so the
  // handle stays immutable to its users.
  std::shared_ptr<detail::MultiPool> pool_;
};

}  // namespace client
