#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "service/net/egress/http_fetch.h"
#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "wire/error.h"

namespace service::tools {

// One request of a walk and its answer.
struct WalkHop {
  std::string url;
  std::string address;  // the checked address it went to
  long status = 0;
  std::string statusLine;
  std::string location;  // as sent, if any
  std::string next;      // the location resolved against `url`
  double millis = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Walk {
  std::vector<WalkHop> hops;
  egress::FetchResult last;         // the last answer, body included
  bool loop = false;                // a location led back to a URL already asked
  bool tooMany = false;             // the walk stopped at the hop limit
  std::optional<wire::Error> stop;  // why a later hop could not be made (a refusal, ...)
};

// GETs `url` and follows its redirects one request at a time, each through
// egress::Fetch (resolved, checked and pinned again), at most `maxRedirects`.
// Fails only when the first request fails or is never made (the budget
// spent); a later failure ends the walk with `stop` set, so a walk that did
// not fail has at least one hop. Any thread.
wire::Expected<Walk> WalkRedirects(const Env& env, const std::string& url, std::size_t maxRedirects,
                                   const Budget& budget, egress::FetchOptions options = {});

// The value of the first header `name` (lower case), or nullptr.
const std::string* FindHeader(const std::vector<std::pair<std::string, std::string>>& headers,
                              std::string_view name);

// The fetch options of the web tools: the env's time-outs and TLS
// verification, kept within `budget`.
egress::FetchOptions WebFetchOptions(const Env& env, const Budget& budget);

}  // namespace service::tools
