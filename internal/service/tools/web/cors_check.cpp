#include "protocol/words.h"
#include "service/net/egress/http_fetch.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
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

// The origins a careless check of the site's own name lets in: the name
// followed by the attacker's domain (a prefix match), and the attacker's name
// ending in it (a suffix match).
std::vector<std::string> lookalikeOrigins(const std::string& host) {
  return {"https://" + host + ".attacker.test", "https://attacker" + host};
}

// What the answer to a request from `origin` allows. `lookalike`: the
// origin only resembles the site's name.
void judge(const egress::FetchResult& r, std::string_view what, const std::string& origin,
           bool lookalike, std::vector<Finding>& out) {
  const std::string* acao = FindHeader(r.headers, "access-control-allow-origin");
  const std::string* acac = FindHeader(r.headers, "access-control-allow-credentials");
  const bool creds = acac && text::AsciiLower(*acac) == "true";
  const std::string w(what);
  if (!acao) return;
  if (lookalike) {
    if (*acao != origin) return;  // a wildcard or a fixed origin is judged on the foreign probe
    out.push_back(
        {creds ? "critical" : "warning",
         w + ": " + origin + " is allowed" + (creds ? " with credentials" : "") +
             ": the site matches origins by a part of its name, so any domain that holds it "
             "can read the answers" +
             (creds ? " as the visitor" : "")});
    return;
  }
  if (*acao == "*") {
    out.push_back({creds ? "critical" : "info",
                   creds ? w + ": a wildcard origin with credentials allowed (browsers refuse "
                               "it, but the intent is to share with anyone)"
                         : w + ": any origin may read the answers without credentials"});
  } else if (*acao == origin) {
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

// A preflight answer that allows every method or every header.
void wildcardFindings(const egress::FetchResult& preflight, std::vector<Finding>& findings) {
  if (const std::string* methods = FindHeader(preflight.headers, "access-control-allow-methods")) {
    if (methods->find('*') != std::string::npos)
      findings.push_back({"warning", "preflight: every method is allowed (*)"});
  }
  if (const std::string* hdrs = FindHeader(preflight.headers, "access-control-allow-headers")) {
    if (hdrs->find('*') != std::string::npos)
      findings.push_back({"info", "preflight: every request header is allowed (*)"});
  }
}

// The verdict: the first critical finding, else the first warning, else
// the first finding at all.
std::string verdictOf(const std::vector<Finding>& findings) {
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
  return verdict;
}

}  // namespace

wire::Expected<wire::Map> CorsCheck(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  const auto ask = [&](const std::string& origin, bool preflight) {
    egress::FetchOptions o = WebFetchOptions(env, budget);
    o.maxRedirects = 0;
    o.headers = {"Origin: " + origin};
    if (preflight) {
      o.method = "OPTIONS";
      o.headers.push_back("Access-Control-Request-Method: PUT");
      o.headers.push_back("Access-Control-Request-Headers: authorization, content-type");
    }
    return egress::Fetch(env.resolver, target->url, env.egress, o);
  };
  const std::string foreign(kForeignOrigin);
  auto preflight = ask(foreign, true);
  if (!preflight) return FailedAt(kId, "preflight request", preflight.error(), budget.Started());
  auto simple = ask(foreign, false);

  std::vector<Finding> findings;
  judge(*preflight, "preflight", foreign, false, findings);
  if (simple) judge(*simple, "GET", foreign, false, findings);
  // A site that reflects only origins resembling its own name passes the
  // foreign probe: ask again with names built from its own.
  const auto reflects = [&](const egress::FetchResult& r) {
    const std::string* acao = FindHeader(r.headers, "access-control-allow-origin");
    return acao && *acao == foreign;
  };
  const bool everyOrigin = reflects(*preflight) || (simple && reflects(*simple));
  wire::List lookalikes;
  for (const std::string& origin : lookalikeOrigins(target->host)) {
    if (everyOrigin || budget.Over()) break;
    wire::Map m{{"origin", Text(origin)}};
    for (const bool isPreflight : {true, false}) {
      const std::string what = isPreflight ? "preflight" : "GET";
      auto r = ask(origin, isPreflight);
      if (!r) {
        m[what] = MapValue({{"error", Text(r.error().message)}});
        continue;
      }
      judge(*r, what, origin, true, findings);
      const std::string* acao = FindHeader(r->headers, "access-control-allow-origin");
      m[what] = MapValue({{"status", Number(static_cast<double>(r->status))},
                          {"allowed", Bool(acao && *acao == origin)}});
    }
    lookalikes.push_back(MapValue(std::move(m)));
  }
  wildcardFindings(*preflight, findings);
  const std::string verdict = verdictOf(findings);
  wire::List list;
  for (const Finding& f : findings)
    list.push_back(MapValue({{"severity", Text(f.severity)}, {"finding", Text(f.text)}}));
  wire::Map reply{
      {"url", Text(target->url)},
      {"origin_sent", Text(kForeignOrigin)},
      {"lookalike_origins", wire::Value::Of(std::move(lookalikes))},
      {"verdict", Text(verdict)},
      {"status", Text(verdict.starts_with("dangerous")    ? protocol::check_status::kFail
                      : verdict.starts_with("permissive") ? protocol::check_status::kWarn
                                                          : protocol::check_status::kPass)},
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
