#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/net/dns/resolver.h"
#include "service/net/egress/policy.h"
#include "wire/error.h"

namespace service::net::egress {

struct FetchOptions {
  std::chrono::milliseconds timeout{10'000};  // per hop, body included
  std::size_t maxRedirects = 5;               // 0: a redirect is the result, not followed
  std::size_t maxBody = 64 * 1024;            // bytes kept; the transfer stops there
  bool verifyTls = true;
  std::string method = "GET";          // "OPTIONS" sends a CORS preflight
  std::vector<std::string> headers{};  // extra request lines "Name: value", no CR or LF
  bool http1Only = false;              // offer HTTP/1.1 alone, also over TLS
};

// One request of a fetch: where it went and what came back.
struct Hop {
  std::string url;
  std::string address;  // the checked address it connected to
  long status = 0;
  std::string location;  // the redirect target as sent, if any
};

struct FetchResult {
  long status = 0;
  std::string statusLine;                                    // "HTTP/1.1 200 OK"
  std::vector<std::pair<std::string, std::string>> headers;  // names lower case, in order
  std::string body;                                          // at most maxBody bytes
  bool bodyTruncated = false;
  std::string finalUrl;
  std::vector<Hop> hops;
};

// GETs an http or https URL through the egress filter: each hop's host is
// resolved once with `resolver`, checked against `policy`, and libcurl is
// pinned to that address (CURLOPT_RESOLVE, no proxy); redirects are followed
// here, hop by hop, each checked the same way. Fails with an egress refusal
// (see IsRefusal), a bad URL, too many redirects, or the transfer's error.
// Any thread; curl_global_init must have run.
wire::Expected<FetchResult> Fetch(const dns::Resolver& resolver, std::string_view url,
                                  const Policy& policy, const FetchOptions& options = {});

}  // namespace service::net::egress
