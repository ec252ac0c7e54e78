#include "service/tools/web/redirect_walk.h"

#include <curl/curl.h>

#include <memory>
#include <set>

#include "service/tools/net_names.h"

namespace service::tools {
namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// `location` resolved against `base`, or empty when it is no URL.
std::string resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return "";
  if (curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return "";
  }
  char* s = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &s, 0) != CURLUE_OK || !s) return "";
  std::string out = s;
  curl_free(s);
  return out;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

const std::string* FindHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                              std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

egress::FetchOptions WebFetchOptions(const Env& env, const Budget& budget) {
  egress::FetchOptions o;
  o.timeout = std::max(std::chrono::milliseconds(1), budget.Left(env.connectTimeout));
  o.verifyTls = env.verifyTls;
  return o;
}

wire::Expected<Walk> WalkRedirects(const Env& env, const std::string& url, std::size_t maxRedirects,
                                   const Budget& budget, egress::FetchOptions options) {
  Walk walk;
  options.maxRedirects = 0;  // one request per call: every hop is checked on its own
  std::set<std::string> seen;
  std::string current = url;
  while (true) {
    if (budget.Over()) {
      const wire::Error late{"the time budget ran out", wire::ErrorKind::kDeadline};
      // A walk has a hop, or it failed: its callers read the first one.
      if (walk.hops.empty()) return std::unexpected(late);
      walk.stop = late;
      return walk;
    }
    options.timeout = std::max(std::chrono::milliseconds(1), budget.Left(options.timeout));
    const auto start = std::chrono::steady_clock::now();
    auto r = egress::Fetch(env.resolver, current, env.egress, options);
    if (!r) {
      if (walk.hops.empty()) return std::unexpected(r.error());
      walk.stop = r.error();
      return walk;
    }
    WalkHop h;
    h.url = r->hops.empty() ? current : r->hops.back().url;
    h.address = r->hops.empty() ? "" : r->hops.back().address;
    h.status = r->status;
    h.statusLine = r->statusLine;
    h.millis = MillisSince(start);
    h.headers = r->headers;
    if (const std::string* loc = FindHeader(r->headers, "location")) h.location = *loc;
    seen.insert(h.url);
    const bool redirect = isRedirect(h.status) && !h.location.empty();
    if (redirect) h.next = resolve(h.url, h.location);
    walk.hops.push_back(h);
    walk.last = std::move(*r);
    if (!redirect) return walk;
    if (h.next.empty()) {
      walk.stop =
          wire::Error{"the Location \"" + h.location + "\" is not a URL", wire::ErrorKind::kSyntax};
      return walk;
    }
    if (seen.contains(h.next)) {
      walk.loop = true;
      return walk;
    }
    if (walk.hops.size() > maxRedirects) {
      walk.tooMany = true;
      return walk;
    }
    current = h.next;
  }
}

}  // namespace service::tools
