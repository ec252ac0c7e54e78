#include "protocol/words.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dates.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "cookie-audit";
// Browsers cap a cookie's lifetime at 400 days.
constexpr std::int64_t kMaxLifetime = 400LL * 86400;

struct Cookie {
  std::string name, value, domain, path, sameSite, expires;
  bool secure = false, httpOnly = false, partitioned = false;
  std::optional<std::int64_t> maxAge;
};

Cookie parseCookie(const std::string& header) {
  Cookie c;
  const auto parts = records::Split(header, ';');
  if (parts.empty()) return c;
  const auto eq = parts[0].find('=');
  c.name = records::Trim(parts[0].substr(0, eq));
  if (eq != std::string::npos) c.value = records::Trim(parts[0].substr(eq + 1));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto e = parts[i].find('=');
    const std::string k = text::AsciiLower(records::Trim(parts[i].substr(0, e)));
    const std::string v = e == std::string::npos ? "" : records::Trim(parts[i].substr(e + 1));
    if (k == "secure")
      c.secure = true;
    else if (k == "httponly")
      c.httpOnly = true;
    else if (k == "partitioned")
      c.partitioned = true;
    else if (k == "samesite")
      c.sameSite = v;
    else if (k == "domain")
      c.domain = v;
    else if (k == "path")
      c.path = v;
    else if (k == "expires")
      c.expires = v;
    else if (k == "max-age") {
      char* end = nullptr;
      const long long n = std::strtoll(v.c_str(), &end, 10);
      if (!v.empty() && *end == '\0') c.maxAge = n;
    }
  }
  return c;
}

// Seconds since 1970 of an HTTP date ("Wed, 21 Oct 2026 07:28:00 GMT").
std::optional<std::int64_t> httpDate(const std::string& text) {
  const auto comma = text.find(',');
  std::string rest = records::Trim(comma == std::string::npos ? text : text.substr(comma + 1));
  for (char& ch : rest) {
    if (ch == ' ') ch = '-';
  }
  // "21-Oct-2026-07:28:00-GMT"
  if (rest.size() < 11) return std::nullopt;
  auto day = ParseDate(rest.substr(0, 11));
  if (!day) return std::nullopt;
  int h = 0, m = 0, s = 0;
  if (rest.size() >= 20 && std::sscanf(rest.c_str() + 12, "%d:%d:%d", &h, &m, &s) == 3) {
    return *day + h * 3600 + m * 60 + s;
  }
  return day;
}

wire::Value judge(const Cookie& c, const std::string& url, bool https) {
  std::vector<std::string> issues;
  const std::string same = text::AsciiLower(c.sameSite);
  if (!c.secure) issues.push_back("no Secure flag: the cookie also travels over plain HTTP");
  if (c.secure && !https)
    issues.push_back(
        "Secure but set over plain HTTP: browsers drop it, and whoever sits on the "
        "path could have set or changed it");
  if (!c.httpOnly) issues.push_back("no HttpOnly flag: page scripts can read it");
  if (same.empty()) {
    issues.push_back("no SameSite: browsers treat it as Lax, older ones send it cross-site");
  } else if (same == "none" && !c.secure) {
    issues.push_back("SameSite=None without Secure is refused by browsers");
  } else if (same != "strict" && same != "lax" && same != "none") {
    issues.push_back("SameSite=" + c.sameSite + " is not Strict, Lax or None");
  }
  if (c.name.starts_with("__Secure-") && (!c.secure || !https))
    issues.push_back("a __Secure- cookie must be Secure and set over HTTPS");
  if (c.name.starts_with("__Host-") && (!c.secure || !https || !c.domain.empty() || c.path != "/"))
    issues.push_back("a __Host- cookie must be Secure, set over HTTPS, with Path=/ and no Domain");
  std::string lifetime = "session";
  std::optional<std::int64_t> seconds;
  if (c.maxAge) {
    seconds = *c.maxAge;
  } else if (!c.expires.empty()) {
    if (auto when = httpDate(c.expires)) {
      seconds = *when - NowSeconds();
    } else {
      issues.push_back("Expires \"" + c.expires + "\" is not an HTTP date");
    }
  }
  if (seconds) {
    lifetime = *seconds <= 0 ? "deletes the cookie" : std::to_string(*seconds / 86400) + " days";
    if (*seconds > kMaxLifetime)
      issues.push_back("lives longer than 400 days; browsers cut it to 400");
  }
  wire::Map m{{"name", Text(c.name)},
              {"set_by", Text(url)},
              {"secure", Bool(c.secure)},
              {"http_only", Bool(c.httpOnly)},
              {"same_site", Text(c.sameSite.empty() ? "(not set)" : c.sameSite)},
              {"lifetime", Text(lifetime)},
              {"issues", Texts(issues)},
              {"rating", Text(issues.empty() ? "good" : "weak")}};
  if (!c.domain.empty()) m["domain"] = Text(c.domain);
  if (!c.path.empty()) m["path"] = Text(c.path);
  if (c.partitioned) m["partitioned"] = Bool(true);
  return MapValue(std::move(m));
}

}  // namespace

wire::Expected<wire::Map> CookieAudit(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  auto walk = WalkRedirects(env, target->url, 10, budget, WebFetchOptions(env, budget));
  if (!walk) return FailedAt(kId, "request", walk.error(), budget.Started());
  wire::List cookies;
  int weak = 0;
  for (const WalkHop& h : walk->hops) {
    const bool https = text::AsciiLower(h.url).starts_with("https://");
    for (const auto& [k, v] : h.headers) {
      if (k != "set-cookie") continue;
      wire::Value j = judge(parseCookie(v), h.url, https);
      weak += j.asMap().at("rating").asText() != "good";
      cookies.push_back(std::move(j));
    }
  }
  const std::size_t n = cookies.size();
  std::string verdict = n == 0      ? "the page sets no cookie"
                        : weak == 0 ? Plural(n, "cookie") + ", all with good flags"
                                    : std::to_string(weak) + " of " + Plural(n, "cookie") +
                                          (weak == 1 ? " has" : " have") + " weak flags";
  wire::Map reply{{"url", Text(target->url)},
                  {"final_url", Text(walk->hops.back().url)},
                  {"verdict", Text(verdict)},
                  {"status", Text(n == 0 ? protocol::check_status::kInfo
                                  : weak ? protocol::check_status::kWarn
                                         : protocol::check_status::kPass)},
                  {"cookie_count", Number(static_cast<double>(n))},
                  {"weak_count", Number(weak)},
                  {"cookies", wire::Value::Of(std::move(cookies))}};
  if (walk->stop) reply["stopped"] = Text(walk->stop->message);
  return reply;
}

}  // namespace service::tools
