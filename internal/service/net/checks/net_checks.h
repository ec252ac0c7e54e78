#pragma once

#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "service/net/env.h"
#include "service/reports/check.h"

namespace service::net::checks {

// A check of the domain's DNS and mail setup: a small unit that looks and
// returns one outcome (status, explanation for a mail administrator, the
// records and values looked at as evidence). `domain` is the ASCII (A-label)
// form without a final dot. A check returns early ("skip") when `stop` is
// requested between its lookups. Any thread.
using CheckFn = service::reports::Outcome (*)(const Env& env, std::string_view domain,
                                              std::stop_token stop);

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

}  // namespace service::net::checks
