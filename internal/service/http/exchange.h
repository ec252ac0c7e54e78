#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "service/http/api.h"
#include "service/http/gate.h"
#include "service/http/request.h"

namespace service::http {

enum class Endpoint {
  kNone,
  kHealth,        // GET  /api/v1/health
  kTools,         // GET  /api/v1/tools
  kRunTool,       // POST /api/v1/tools/{id}/run
  kCreateReport,  // POST /api/v1/reports
  kListReports,   // GET  /api/v1/reports?limit=N&before=ID
  kGetReport,     // GET  /api/v1/reports/{id}
  kCancelReport,  // POST /api/v1/reports/{id}/cancel
  kEvents,        // GET  /api/v1/reports/{id}/events
};

struct Route {
  Endpoint endpoint = Endpoint::kNone;
  std::string id;  // the {id} of the path, when it has one
};

// The endpoint that `method` and a decoded `path` name; kNone for any other.
// HEAD names the endpoint GET names.
Route FindRoute(std::string_view method, std::string_view path);

// The methods some endpoint of `path` takes ("GET, HEAD", "POST", ...), as an
// Allow field says them; empty for a path of no endpoint.
std::string AllowedMethods(std::string_view path);

// Whether `method` is one HTTP defines (RFC 9110 section 9); any other gets 501.
bool KnownMethod(std::string_view method);

// A request target split up: the authority of an absolute target
// ("http://host:port/path"), the path with its percent escapes decoded, and
// the query as sent (without the "?").
struct Target {
  std::optional<std::string> authority;
  std::string path;
  std::string query;
};

// Reads an origin-form ("/path?query") or absolute-form target; nullopt for
// any other form and for a malformed percent escape.
std::optional<Target> ParseTarget(std::string_view target);

// Where a plan runs: on the event loop (quick and never blocking), or on the
// pool for network tool runs or the pool for the calls of a report store
// that may block.
enum class Runs { kLoop, kTools, kStore };

struct Plan {
  Route route;
  Runs runs = Runs::kLoop;
  std::string query;  // the request's, for the endpoints that read one
};

// From a request to its reply, free of any HTTP library. Thread-safe.
class Exchange {
 public:
  Exchange(const Config& config, Api& api);

  // Decides on a request whose head has arrived: a reply to send at once
  // (a refusal or 404; its body is then not read), or the plan to run once
  // the body is in. Never blocks.
  std::variant<Reply, Plan> Decide(const Request& request) const;

  // Runs a plan other than an event stream; blocks when plan.runs is not
  // kLoop (call it there).
  // A tool run stops once `clientGone` is stopped.
  Reply Run(const Plan& plan, std::string_view body, std::stop_token clientGone = {}) const;

 private:
  Gate gate_;
  Api& api_;
};

}  // namespace service::http
