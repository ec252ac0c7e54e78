#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "service/config.h"
#include "service/net/env.h"
#include "service/reports/report_store.h"

namespace service::http {

// A complete reply: status and JSON body.
struct Reply {
  Reply() = default;
  Reply(int s, std::string b) : status(s), body(std::move(b)) {}

  int status = 200;
  std::string body;
  int retryAfterSeconds = 0;  // sent as Retry-After when above zero
  std::string allow;          // sent as Allow when set (405)
};

// {"error": message} with the given status.
Reply ErrorReply(int status, std::string_view message);

// The request handlers of /api/v1, free of any HTTP library: each takes what
// the request carried and returns the reply. Thread-safe; the report calls
// and network tool runs may block.
class Api {
 public:
  // `env` serves the network tools; without one they answer 501. Health
  // names the store's kind. `consentForAll`: the operator consents to the
  // tools that need it (tools/consent.h), so no run has to.
  Api(reports::ReportStore& store, std::shared_ptr<const net::Env> env, bool consentForAll = false);

  Reply Health() const;
  Reply Tools() const;
  // 404 for an unknown tool, 501 for one not available yet, 400 for a body
  // or input it cannot use, 403 when the egress filter refuses the target or
  // a tool that needs consent has none (neither the service's nor the
  // request's "consent": true), 200 with the finding when the target failed.
  // Network tools block on the network. A network tool run also stops
  // before its next lookup once `clientGone` is stopped.
  Reply RunTool(std::string_view toolID, std::string_view body,
                std::stop_token clientGone = {}) const;
  // Whether RunTool of this tool may wait on the network (the local
  // utilities never do).
  bool RunToolMayBlock(std::string_view toolID) const;
  // Stops the network tool runs under way and any still to come: a lookup
  // not sent yet then fails at once, so a service that stops does not wait
  // out a slow resolver. Any thread.
  void StopToolRuns() { stopToolRuns_.request_stop(); }
  // Whether the report calls may wait on the store.
  bool ReportsMayBlock() const { return store_.MayBlock(); }
  // 202 with the queued report, once the store keeps it; 400 for a bad
  // domain or profile; 503 when the store is full of unfinished reports or
  // cannot be written.
  Reply CreateReport(std::string_view body);
  // 404 for an unknown report, 503 when the store cannot be read (for every
  // report call).
  Reply GetReport(std::string_view id) const;
  Reply CancelReport(std::string_view id);
  // GET /api/v1/reports?limit=N&before=ID (`query` as sent, without "?"):
  // {"reports":[...]}, newest first, by the contract of
  // client/report_list.h; 400 for a limit outside 1 to kMaxReportListLimit
  // or a `before` that names no report.
  Reply ListReports(std::string_view query) const;
  // The 404 for an event stream of a report the store does not know.
  static Reply UnknownReport(std::string_view id);
  // The 503 for a store that could not be read or written.
  static Reply StoreFailed(const wire::Error& error);

 private:
  reports::ReportStore& store_;
  const std::shared_ptr<const net::Env> env_;
  const bool consentForAll_;
  std::stop_source stopToolRuns_;
  const std::string health_;  // both never change, so they are written once
  const std::string tools_;
};

}  // namespace service::http
