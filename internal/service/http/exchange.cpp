#include "service/http/exchange.h"

#include <cstddef>

#include "service/http/body_shape.h"
#include "service/http/query.h"
#include "text/ascii_case.h"

namespace service::http {
namespace {

constexpr std::string_view kPrefix = "/api/v1/";

// One path segment: non-empty, no slash.
bool segment(std::string_view s) { return !s.empty() && s.find('/') == std::string_view::npos; }

}  // namespace

std::optional<Target> ParseTarget(std::string_view target) {
  Target t;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!text::StartsWithAsciiNoCase(target, scheme)) continue;
    target.remove_prefix(scheme.size());
    const std::size_t slash = target.find_first_of("/?");
    t.authority = std::string(target.substr(0, slash));
    if (t.authority->empty()) return std::nullopt;
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    if (target.starts_with('?')) return std::nullopt;
    break;
  }
  if (!target.starts_with('/')) return std::nullopt;
  const std::size_t question = target.find('?');
  auto path = PercentDecoded(target.substr(0, question));
  if (!path) return std::nullopt;
  t.path = std::move(*path);
  if (question != std::string_view::npos) t.query = std::string(target.substr(question + 1));
  return t;
}

Route FindRoute(std::string_view method, std::string_view path) {
  if (!path.starts_with(kPrefix)) return {};
  const std::string_view rest = path.substr(kPrefix.size());
  // HEAD is GET without the body.
  const bool get = method == "GET" || method == "HEAD";
  const bool post = method == "POST";
  if (rest == "health") return get ? Route{Endpoint::kHealth, ""} : Route{};
  if (rest == "tools") return get ? Route{Endpoint::kTools, ""} : Route{};
  if (rest == "reports") {
    if (post) return Route{Endpoint::kCreateReport, ""};
    return get ? Route{Endpoint::kListReports, ""} : Route{};
  }
  constexpr std::string_view kTools = "tools/", kRun = "/run";
  if (rest.starts_with(kTools) && rest.ends_with(kRun)) {
    const std::string_view id =
        rest.substr(kTools.size(), rest.size() - kTools.size() - kRun.size());
    if (post && segment(id) && rest.size() > kTools.size() + kRun.size()) {
      return {Endpoint::kRunTool, std::string(id)};
    }
    return {};
  }
  constexpr std::string_view kReports = "reports/";
  if (!rest.starts_with(kReports)) return {};
  const std::string_view tail = rest.substr(kReports.size());
  const std::size_t slash = tail.find('/');
  const std::string_view id = tail.substr(0, slash);
  if (id.empty()) return {};
  if (slash == std::string_view::npos) {
    return get ? Route{Endpoint::kGetReport, std::string(id)} : Route{};
  }
  const std::string_view action = tail.substr(slash);
  if (action == "/cancel" && post) return {Endpoint::kCancelReport, std::string(id)};
  if (action == "/events" && get) return {Endpoint::kEvents, std::string(id)};
  return {};
}

std::string AllowedMethods(std::string_view path) {
  std::string allow;
  for (std::string_view method : {"GET", "HEAD", "POST"}) {
    if (FindRoute(method, path).endpoint == Endpoint::kNone) continue;
    if (!allow.empty()) allow += ", ";
    allow += method;
  }
  return allow;
}

bool KnownMethod(std::string_view method) {
  for (std::string_view known :
       {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "CONNECT"}) {
    if (method == known) return true;
  }
  return false;
}

Exchange::Exchange(const Config& config, Api& api) : gate_(config), api_(api) {}

std::variant<Reply, Plan> Exchange::Decide(const Request& request) const {
  if (auto refusal = gate_.Check(request)) return std::move(*refusal);
  Plan plan{FindRoute(request.method, request.path), Runs::kLoop, request.query};
  switch (plan.route.endpoint) {
    case Endpoint::kNone: {
      if (!KnownMethod(request.method))
        return ErrorReply(501, "method " + request.method + " is not implemented");
      std::string allow = AllowedMethods(request.path);
      if (allow.empty())
        return ErrorReply(404, "no such endpoint: " + request.method + " " + request.path);
      Reply refused = ErrorReply(
          405, request.method + " is not allowed on " + request.path + "; allowed: " + allow);
      refused.allow = std::move(allow);
      return refused;
    }
    case Endpoint::kHealth:
    case Endpoint::kTools:
      break;
    case Endpoint::kRunTool:
      if (api_.RunToolMayBlock(plan.route.id)) plan.runs = Runs::kTools;
      break;
    case Endpoint::kCreateReport:
    case Endpoint::kListReports:
    case Endpoint::kGetReport:
    case Endpoint::kCancelReport:
    case Endpoint::kEvents:
      if (api_.ReportsMayBlock()) plan.runs = Runs::kStore;
      break;
  }
  return plan;
}

Reply Exchange::Run(const Plan& plan, std::string_view body, std::stop_token clientGone) const {
  const std::string& id = plan.route.id;
  if (auto shape = CheckBodyShape(body); !shape) {
    return ErrorReply(400, "request body: " + shape.error().message);
  }
  switch (plan.route.endpoint) {
    case Endpoint::kHealth:
      return api_.Health();
    case Endpoint::kTools:
      return api_.Tools();
    case Endpoint::kRunTool:
      return api_.RunTool(id, body, std::move(clientGone));
    case Endpoint::kCreateReport:
      return api_.CreateReport(body);
    case Endpoint::kListReports:
      return api_.ListReports(plan.query);
    case Endpoint::kGetReport:
      return api_.GetReport(id);
    case Endpoint::kCancelReport:
      return api_.CancelReport(id);
    case Endpoint::kEvents:
    case Endpoint::kNone:
      break;
  }
  return ErrorReply(500, "internal error: no handler for this request");
}

}  // namespace service::http
