#include "service/net/egress/http_fetch.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "cors-check";
// An origin no site trusts on purpose: what a hostile page would send.
constexpr std::string_view kForeignOrigin = "https://cors-probe.invalid";

struct Finding {
  std::string severity;  // "critical", "warning", "info"
  std::string text;
};

wire::Map acHeaders(const egress::FetchResult& r) {
  wire::Map m;
  for (const auto& [k, v] : r.headers) {
    if (k.starts_with("access-control-") || k == "vary") m[k] = Text(v);
  }
  return m;
}

void judge(const egress::FetchResult& r, std::string_view what, std::vector<Finding>& out) {
  const std::string* acao = FindHeader(r.headers, "access-control-allow-origin");
  const std::string* acac = FindHeader(r.headers, "access-control-allow-credentials");
  const bool creds = acac && text::AsciiLower(*acac) == "true";
  const std::string w(what);
  if (!acao) return;
  if (*acao == "*") {
    out.push_back({creds ? "critical" : "info",
                   creds ? w + ": a wildcard origin with credentials allowed (browsers refuse "
                               "it, but the intent is to share with anyone)"
                         : w + ": any origin may read the answers without credentials"});
  } else if (*acao == kForeignOrigin) {
    out.push_back({creds ? "critical" : "warning",
                   creds ? w + ": the foreign origin is reflected and credentials are allowed: "
                               "any site can read this site's answers as the visitor"
                         : w + ": the foreign origin is reflected: every origin is allowed"});
    const std::string* vary = FindHeader(r.headers, "vary");
    if (!vary || text::AsciiLower(*vary).find("origin") == std::string::npos)
      out.push_back({"warning", w + ": a reflected origin without \"Vary: Origin\" lets caches "
                                    "hand one origin's answer to another"});
  } else if (text::AsciiLower(*acao) == "null") {
    out.push_back({creds ? "critical" : "warning",
                   w + ": the origin \"null\" is allowed, which sandboxed pages and files can "
                       "claim"});
  } else {
    out.push_back({"info", w + ": only " + *acao + " is allowed"});
  }
}

}  // namespace

wire::Expected<wire::Map> CorsCheck(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  const std::string origin = "Origin: " + std::string(kForeignOrigin);

  egress::FetchOptions pre = WebFetchOptions(env, budget);
  pre.maxRedirects = 0;
  pre.method = "OPTIONS";
  pre.headers = {origin, "Access-Control-Request-Method: PUT",
                 "Access-Control-Request-Headers: authorization, content-type"};
  auto preflight = egress::Fetch(env.resolver, target->url, env.egress, pre);
  if (!preflight) return std::unexpected(Prefixed(kId, preflight.error()));

  egress::FetchOptions get = WebFetchOptions(env, budget);
  get.maxRedirects = 0;
  get.headers = {origin};
  auto simple = egress::Fetch(env.resolver, target->url, env.egress, get);

  std::vector<Finding> findings;
  judge(*preflight, "preflight", findings);
  if (simple) judge(*simple, "GET", findings);
  if (const std::string* methods = FindHeader(preflight->headers, "access-control-allow-methods")) {
    if (methods->find('*') != std::string::npos)
      findings.push_back({"warning", "preflight: every method is allowed (*)"});
  }
  if (const std::string* hdrs = FindHeader(preflight->headers, "access-control-allow-headers")) {
    if (hdrs->find('*') != std::string::npos)
      findings.push_back({"info", "preflight: every request header is allowed (*)"});
  }
  std::string verdict = "no CORS: other origins cannot read the answers";
  for (const Finding& f : findings) {
    if (f.severity == "critical") {
      verdict = "dangerous: " + f.text;
      break;
    }
    if (f.severity == "warning" && verdict.starts_with("no CORS"))
      verdict = "permissive: " + f.text;
  }
  if (verdict.starts_with("no CORS") && !findings.empty())
    verdict = "restricted: " + findings[0].text;
  wire::List list;
  for (const Finding& f : findings)
    list.push_back(MapValue({{"severity", Text(f.severity)}, {"finding", Text(f.text)}}));
  wire::Map reply{
      {"url", Text(target->url)},
      {"origin_sent", Text(kForeignOrigin)},
      {"verdict", Text(verdict)},
      {"findings", wire::Value::Of(std::move(list))},
      {"preflight", MapValue({{"status", Number(static_cast<double>(preflight->status))},
                              {"headers", MapValue(acHeaders(*preflight))}})}};
  if (simple) {
    reply["get"] = MapValue({{"status", Number(static_cast<double>(simple->status))},
                             {"headers", MapValue(acHeaders(*simple))}});
  } else {
    reply["get"] = MapValue({{"error", Text(simple.error().message)}});
  }
  return reply;
}

}  // namespace service::tools
