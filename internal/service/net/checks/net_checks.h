#pragma once

#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/result.h"
#include "service/net/env.h"
#include "wire/object.h"

namespace service::net::checks {

// What one check found, before it becomes a Result.
struct Finding {
  std::string status;       // "pass", "warn", "fail", "info" or "skip"
  std::string explanation;  // one or two sentences for a mail administrator
  wire::Map evidence;       // the records and values looked at
};

// A check of the domain's DNS and mail setup. `domain` is the ASCII (A-label)
// form without a final dot. A check returns early ("skip") when `stop` is
// requested between its lookups. Any thread.
using CheckFn = Finding (*)(const Env& env, std::string_view domain, std::stop_token stop);

struct NetCheck {
  std::string_view id;
  std::string_view category;  // "dns" or "mail"
  std::string_view title;
  CheckFn run;
};

// Every check: "ns", "soa", "mx", "spf", "mx-reverse-dns" (historic) and
// "dmarc", "mta-sts", "tls-rpt", "dnssec", "caa", "ipv6", "bimi" (modern).
std::span<const NetCheck> AllChecks();

// The checks of "historic", "modern" or "full" (both, historic first), in
// run order; empty for any other profile. Any thread.
std::vector<const NetCheck*> ProfileChecks(std::string_view profile);

// Runs one check and makes its Result: ID, category, status, explanation,
// evidence as compact JSON, vantage (the resolver used), duration,
// observed_at and provenance "velmora-service". Never fails: a check that
// cannot look says so in its finding. Any thread.
engine::types::Result RunCheck(const NetCheck& check, const Env& env, std::string_view domain,
                               std::stop_token stop = {});

}  // namespace service::net::checks
