#include "service/net/egress/http_fetch.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <stop_token>

#include "service/net/egress/pin.h"
#include "text/ascii_case.h"

namespace service::net::egress {
namespace {

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string part(CURLU* u, CURLUPart what) {
  char* s = nullptr;
  if (curl_url_get(u, what, &s, 0) != CURLUE_OK || !s) return "";
  std::string out = s;
  curl_free(s);
  return out;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

struct Transfer {
  FetchResult* out;
  std::size_t maxBody;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {  // a new response (after 1xx): start over
    t->out->statusLine = trim(line);
    t->out->headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    t->out->headers.emplace_back(text::AsciiLower(line.substr(0, colon)),
                                 trim(line.substr(colon + 1)));
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t room = t->maxBody - t->out->body.size();
  const std::size_t len = size * n;
  if (len > room) {
    t->out->body.append(data, room);
    t->out->bodyTruncated = true;
    return 0;  // stops the transfer; the result is still used
  }
  t->out->body.append(data, len);
  return len;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request to an already checked address.
// Asked by libcurl about once a second and more often while bytes move:
// non-zero ends the transfer once the run is stopped.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

wire::Expected<FetchResult> fetchOne(CURLU* url, const Pinned& pin, const FetchOptions& o,
                                     const std::stop_token& stop) {
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) return wire::Fail("out of memory");
  FetchResult r;
  Transfer t{&r, o.maxBody};
  const std::string addr = pin.address.v6 ? "[" + pin.address.text() + "]" : pin.address.text();
  // Any host and port of this handle connects to the checked address, given
  // as a literal, so libcurl makes no lookup of its own (an IDN host it
  // converts would miss a CURLOPT_RESOLVE entry and be resolved again).
  const std::string entry = "::" + addr + ":" + std::to_string(pin.port);
  std::unique_ptr<curl_slist, ListFree> connectTo(curl_slist_append(nullptr, entry.c_str()));
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_CURLU, url);
  curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // a proxy would make its own lookup
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(o.timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmora-service");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, o.verifyTls ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, o.verifyTls ? 2L : 0L);
  std::unique_ptr<curl_slist, ListFree> extra;
  for (const std::string& line : o.headers) {
    if (line.find_first_of("\r\n") != std::string::npos) return wire::Fail("bad request header");
    extra.reset(curl_slist_append(extra.release(), line.c_str()));
  }
  if (extra) curl_easy_setopt(c, CURLOPT_HTTPHEADER, extra.get());
  if (o.method != "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, o.method.c_str());
  if (o.http1Only) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (stop.stop_possible()) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
  }
  char err[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && r.bodyTruncated)) {
    return wire::Fail(err[0] ? std::string(err) : std::string(curl_easy_strerror(rc)));
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  return r;
}

}  // namespace

wire::Expected<FetchResult> Fetch(const dns::Resolver& resolver, std::string_view url,
                                  const Policy& policy, const FetchOptions& options) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u) return wire::Fail("out of memory");
  const std::string first(url);
  // A run that is stopped (its client gone, the service stopping) ends its
  // transfers too, not only its lookups.
  const std::stop_token stop = resolver.stopToken();
  if (curl_url_set(u.get(), CURLUPART_URL, first.c_str(), 0) != CURLUE_OK) {
    return wire::Fail("\"" + first + "\" is not a URL");
  }
  std::vector<Hop> hops;
  for (std::size_t hop = 0;; ++hop) {
    const std::string scheme = text::AsciiLower(part(u.get(), CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https") {
      return wire::Fail("only http and https URLs can be fetched, not " + scheme);
    }
    const std::string current = part(u.get(), CURLUPART_URL);
    const std::string portText = part(u.get(), CURLUPART_PORT);
    std::uint16_t port = scheme == "https" ? 443 : 80;
    if (!portText.empty())
      std::from_chars(portText.data(), portText.data() + portText.size(), port);
    auto pin = ResolvePinned(resolver, part(u.get(), CURLUPART_HOST), port, policy, hop);
    if (!pin) {
      if (hop > 0 && IsRefusal(pin.error())) {
        return wire::Fail(
            wire::ErrorKind::kRefused,
            pin.error().message + " (redirect " + std::to_string(hop) + " to " + current + ")");
      }
      return std::unexpected(pin.error());
    }
    auto r = fetchOne(u.get(), *pin, options, stop);
    if (!r) return std::unexpected(wire::Wrap(current + ": ", r.error()));
    Hop h{current, pin->address.text(), r->status, ""};
    for (const auto& [k, v] : r->headers) {
      if (k == "location") h.location = v;
    }
    hops.push_back(h);
    if (!isRedirect(r->status) || h.location.empty() || options.maxRedirects == 0) {
      r->finalUrl = current;
      r->hops = std::move(hops);
      return r;
    }
    if (hop + 1 > options.maxRedirects) {
      return wire::Fail(first + ": more than " + std::to_string(options.maxRedirects) +
                        " redirects");
    }
    // A relative Location resolves against the current URL.
    if (curl_url_set(u.get(), CURLUPART_URL, h.location.c_str(), 0) != CURLUE_OK) {
      return wire::Fail(current + ": redirect to a malformed URL \"" + h.location + "\"");
    }
  }
}

}  // namespace service::net::egress
