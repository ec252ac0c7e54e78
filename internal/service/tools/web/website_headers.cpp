#include <cstdlib>

#include "service/net/egress/http_fetch.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

// HSTS max-age below half a year is weak (the preload list asks for a year).
constexpr long kHstsMinAge = 15'768'000;

struct Rating {
  std::string rating;  // "good", "weak", "missing"
  std::string note;
};

const std::string* header(const egress::FetchResult& r, std::string_view name) {
  for (const auto& [k, v] : r.headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

Rating rate(std::string_view name, const std::string* value, bool https,
            const egress::FetchResult& r) {
  if (name == "strict-transport-security") {
    if (!https) return {"missing", "only sent over HTTPS; the final URL is plain HTTP"};
    if (!value) return {"missing", "browsers may reach the site over plain HTTP"};
    const std::string v = text::AsciiLower(*value);
    const auto at = v.find("max-age=");
    const long age = at == std::string::npos ? -1 : std::strtol(v.c_str() + at + 8, nullptr, 10);
    if (age < kHstsMinAge) return {"weak", "max-age is below 15768000 seconds (six months)"};
    return {"good", ""};
  }
  if (!value) {
    if (name == "x-frame-options") {
      const std::string* csp = header(r, "content-security-policy");
      if (csp && text::AsciiLower(*csp).find("frame-ancestors") != std::string::npos) {
        return {"good", "framing is governed by the CSP frame-ancestors directive"};
      }
    }
    return {"missing", ""};
  }
  const std::string v = text::AsciiLower(*value);
  if (name == "content-security-policy") {
    if (v.find("'unsafe-inline'") != std::string::npos ||
        v.find("'unsafe-eval'") != std::string::npos) {
      return {"weak", "allows 'unsafe-inline' or 'unsafe-eval'"};
    }
    return {"good", ""};
  }
  if (name == "x-content-type-options") {
    return v == "nosniff" ? Rating{"good", ""} : Rating{"weak", "the only useful value is nosniff"};
  }
  if (name == "x-frame-options") {
    return (v == "deny" || v == "sameorigin") ? Rating{"good", ""}
                                              : Rating{"weak", "use DENY or SAMEORIGIN"};
  }
  if (name == "referrer-policy") {
    return (v == "unsafe-url" || v == "no-referrer-when-downgrade")
               ? Rating{"weak", "sends the full URL to other sites"}
               : Rating{"good", ""};
  }
  return {"good", ""};  // permissions-policy, cross-origin-opener-policy: present is enough
}

}  // namespace

wire::Expected<wire::Map> WebsiteHeaders(const Env& env, std::string_view input) {
  std::string url = records::Trim(input);
  if (url.empty()) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "website-headers: a URL or host name is required");
  }
  if (auto scheme = HostlessScheme(url)) {
    return wire::Fail(
        wire::ErrorKind::kInvalidInput,
        "website-headers: only http and https URLs can be checked, not " + *scheme + ":");
  }
  if (url.find("://") == std::string::npos) url = "https://" + url;
  const auto start = std::chrono::steady_clock::now();
  egress::FetchOptions o;
  o.timeout = env.connectTimeout;
  auto r = egress::Fetch(env.resolver, url, env.egress, o);
  if (!r) return FailedAt("website-headers", "request", r.error(), start);

  wire::Map headers;
  for (const auto& [k, v] : r->headers) {
    auto it = headers.find(k);
    if (it == headers.end()) {
      headers.emplace(k, Text(v));
    } else {
      it->second = Text(it->second.asText() + ", " + v);
    }
  }
  const bool https = text::AsciiLower(r->finalUrl).starts_with("https://");
  wire::List security;
  int good = 0;
  static constexpr std::string_view kRated[] = {
      "strict-transport-security", "content-security-policy", "x-content-type-options",
      "x-frame-options",           "referrer-policy",         "permissions-policy"};
  for (std::string_view name : kRated) {
    const std::string* value = header(*r, name);
    const Rating rt = rate(name, value, https, *r);
    good += rt.rating == "good";
    wire::Map m{
        {"name", Text(name)}, {"present", Bool(value != nullptr)}, {"rating", Text(rt.rating)}};
    if (value) m["value"] = Text(*value);
    if (!rt.note.empty()) m["note"] = Text(rt.note);
    security.push_back(MapValue(std::move(m)));
  }
  wire::List hops;
  for (const auto& h : r->hops) {
    wire::Map m{{"url", Text(h.url)},
                {"address", Text(h.address)},
                {"status", Number(static_cast<double>(h.status))}};
    if (!h.location.empty()) m["location"] = Text(h.location);
    hops.push_back(MapValue(std::move(m)));
  }
  return wire::Map{
      {"url", Text(url)},
      {"final_url", Text(r->finalUrl)},
      {"status", Number(static_cast<double>(r->status))},
      {"status_line", Text(r->statusLine)},
      {"headers", MapValue(std::move(headers))},
      {"redirects", wire::Value::Of(std::move(hops))},
      {"security_headers", wire::Value::Of(std::move(security))},
      {"security_score", Text(std::to_string(good) + "/" + std::to_string(std::size(kRated)))}};
}

}  // namespace service::tools
