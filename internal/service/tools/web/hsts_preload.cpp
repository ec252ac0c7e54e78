#include <cstdlib>

#include "protocol/words.h"
#include "service/net/egress/http_fetch.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/net/tool_settings.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/tool_options.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "hsts-preload";
// The preload list's submission form asks for a year at least.
constexpr long long kPreloadMinAge = 31'536'000;

struct Sts {
  bool present = false;
  long long maxAge = -1;
  bool includeSubDomains = false;
  bool preload = false;
  std::vector<std::string> problems;
};

Sts parseSts(const std::string* value) {
  Sts s;
  if (!value) return s;
  s.present = true;
  bool sawAge = false;
  for (const std::string& part : records::Split(*value, ';')) {
    const auto eq = part.find('=');
    const std::string name = text::AsciiLower(records::Trim(part.substr(0, eq)));
    std::string arg = eq == std::string::npos ? "" : records::Trim(part.substr(eq + 1));
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
      arg = arg.substr(1, arg.size() - 2);
    if (name == "max-age") {
      if (sawAge) s.problems.push_back("max-age appears more than once");
      sawAge = true;
      char* end = nullptr;
      const long long v = std::strtoll(arg.c_str(), &end, 10);
      if (arg.empty() || *end != '\0' || v < 0) {
        s.problems.push_back("max-age \"" + arg + "\" is not a number of seconds");
      } else {
        s.maxAge = v;
      }
    } else if (name == "includesubdomains") {
      s.includeSubDomains = true;
    } else if (name == "preload") {
      s.preload = true;
    } else {
      s.problems.push_back("unknown directive \"" + name + "\"");
    }
  }
  if (!sawAge) s.problems.push_back("max-age is missing");
  return s;
}

wire::Value requirement(std::string_view name, bool met, const std::string& detail) {
  return MapValue({{"requirement", Text(name)}, {"met", Bool(met)}, {"detail", Text(detail)}});
}

// The preload list's own record of the name, or the reason it could not be read.
wire::Value listStatus(const Env& env, const std::string& host, const Budget& budget) {
  const std::string url = FillDomain(env.tools.hstsPreloadUrl, host);
  auto r = egress::Fetch(env.resolver, url, env.egress, WebFetchOptions(env, budget));
  if (!r) return MapValue({{"url", Text(url)}, {"error", Text(r.error().message)}});
  wire::Map m{{"url", Text(url)}, {"http_status", Number(static_cast<double>(r->status))}};
  auto json = ReadJson(r->body);
  if (r->status != 200 || !json || json->kind() != wire::Value::Kind::kMap) {
    m["error"] = Text(r->status != 200 ? "the list answered " + r->statusLine
                                       : "the list's answer is not a JSON object");
    return MapValue(std::move(m));
  }
  for (const char* key : {"status", "name", "bulk", "preloadedDomain", "message"}) {
    if (auto it = json->asMap().find(key); it != json->asMap().end()) m[key] = it->second;
  }
  return MapValue(std::move(m));
}

}  // namespace

wire::Expected<wire::Map> HstsPreload(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  const bool givenHttp = target->scheme == "http";
  const std::string httpUrl = givenHttp ? target->url : "http://" + target->host + "/";
  wire::List reqs;

  // Plain HTTP must send the browser to HTTPS on the same host first.
  std::string httpsUrl = givenHttp ? "https://" + target->host + "/" : target->url;
  wire::Map httpCheck{{"url", Text(httpUrl)}};
  {
    auto walk = WalkRedirects(env, httpUrl, 0, budget, WebFetchOptions(env, budget));
    if (!walk) {
      httpCheck["error"] = Text(walk.error().message);
      reqs.push_back(requirement("redirects HTTP to HTTPS on the same host", false,
                                 "no answer over HTTP: " + walk.error().message));
    } else {
      const WalkHop& h = walk->hops.front();
      httpCheck["status"] = Number(static_cast<double>(h.status));
      if (!h.location.empty()) httpCheck["location"] = Text(h.location);
      auto next = ReadWebTarget(h.next);
      const bool same = next && next->scheme == "https" && next->host == target->host;
      if (same && givenHttp) httpsUrl = next->url;
      reqs.push_back(requirement("redirects HTTP to HTTPS on the same host", same,
                                 h.next.empty() ? "answers " + h.statusLine + " without a redirect"
                                                : "redirects to " + h.next));
    }
  }

  wire::Map httpsCheck{{"url", Text(httpsUrl)}};
  Sts sts;
  auto https = WalkRedirects(env, httpsUrl, 0, budget, WebFetchOptions(env, budget));
  if (!https) {
    httpsCheck["error"] = Text(https.error().message);
    reqs.push_back(
        requirement("serves HTTPS with a valid certificate", false, https.error().message));
    if (egress::IsRefusal(https.error())) return std::unexpected(Prefixed(kId, https.error()));
  } else {
    const WalkHop& h = https->hops.front();
    httpsCheck["status"] = Number(static_cast<double>(h.status));
    reqs.push_back(requirement("serves HTTPS with a valid certificate", true,
                               env.verifyTls ? "the certificate was verified"
                                             : "answered; certificate verification is off"));
    const std::string* value = FindHeader(h.headers, "strict-transport-security");
    sts = parseSts(value);
    if (value) httpsCheck["strict_transport_security"] = Text(*value);
  }
  reqs.push_back(requirement("sends Strict-Transport-Security over HTTPS", sts.present,
                             sts.present ? "present" : "missing on the HTTPS answer"));
  reqs.push_back(
      requirement("max-age is at least 31536000 (one year)", sts.maxAge >= kPreloadMinAge,
                  sts.maxAge < 0 ? "no max-age" : "max-age=" + std::to_string(sts.maxAge)));
  reqs.push_back(requirement("includeSubDomains", sts.includeSubDomains,
                             sts.includeSubDomains ? "present" : "missing"));
  reqs.push_back(requirement("preload", sts.preload, sts.preload ? "present" : "missing"));
  const std::string base = RegisteredDomain(env, target->host);
  reqs.push_back(requirement("is a registrable domain", base == target->host,
                             base == target->host
                                 ? target->host
                                 : "only " + (base.empty() ? "a registrable domain" : base) +
                                       " can be submitted, not a subdomain"));
  bool all = true;
  for (const wire::Value& r : reqs) all = all && r.asMap().at("met").asBool();

  wire::Map reply{{"domain", Text(target->host)},
                  {"eligible", Bool(all)},
                  {"requirements", wire::Value::Of(std::move(reqs))},
                  {"http", MapValue(std::move(httpCheck))},
                  {"https", MapValue(std::move(httpsCheck))},
                  {"header_problems", Texts(sts.problems)},
                  {"preload_list", listStatus(env, base.empty() ? target->host : base, budget)}};
  if (sts.maxAge >= 0) reply["max_age"] = Number(static_cast<double>(sts.maxAge));
  reply["status"] = Text(all ? protocol::check_status::kPass : protocol::check_status::kWarn);
  reply["verdict"] = Text(all ? "meets every submission requirement"
                              : "does not meet the submission requirements");
  return reply;
}

}  // namespace service::tools
