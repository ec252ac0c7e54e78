#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/dnssec.h"
#include "service/net/dns/resolver.h"
#include "service/net/egress/policy.h"
#include "service/net/records/public_suffix.h"
#include "service/net/tool_settings.h"

namespace service::net {

// The DNS block lists "dnsbl" asks when the service is given none.
inline std::vector<std::string> DefaultBlockLists() {
  return {"zen.spamhaus.org", "bl.spamcop.net", "b.barracudacentral.org"};
}

// What the network tools and checks work with. Built once at start and only
// read afterwards, so any number of threads may share one.
struct Env {
  dns::Resolver resolver;
  egress::Policy egress{};
  std::vector<std::string> blockLists = DefaultBlockLists();
  std::chrono::milliseconds connectTimeout{10'000};  // TLS and HTTP, per connection
  // Where the "ns" check asks a domain's own name servers; tests point it at
  // the local responder's port.
  std::uint16_t authoritativePort = 53;
  // Test seam: where the MTA-STS policy of a domain is fetched from and
  // whether its certificate is verified; empty means
  // "https://mta-sts.DOMAIN/.well-known/mta-sts.txt", verified.
  std::function<std::string(std::string_view domain)> mtaStsPolicyUrl{};
  bool verifyTls = true;
  // DNSSEC trust anchors as zone-file lines (DS or DNSKEY records); when
  // empty they are read from `tools.trustAnchorFile`.
  std::vector<std::string> trustAnchors{};
  // The Public Suffix List that finds a domain's organizational domain (DMARC).
  std::string publicSuffixList = records::kDefaultPublicSuffixList;
  // Bounds of the DNS lookups of one check or tool run (see dns::QueryLimits).
  std::chrono::milliseconds lookupBudget{10'000};
  int silentLimit = 2;
  // Where the tools (and the dnssec check) look things up.
  ToolSettings tools{};
};

// The DNSSEC trust anchors of `env`: `trustAnchors` when given, else those
// of `tools.trustAnchorFile`. Fails when neither yields a DS or DNSKEY record.
inline wire::Expected<std::vector<dns::Record>> TrustAnchors(const Env& env) {
  if (env.trustAnchors.empty()) return dns::ReadTrustAnchors(env.tools.trustAnchorFile);
  std::string text;
  for (const std::string& line : env.trustAnchors) text += line + "\n";
  return dns::ParseRecords(text);
}

// A copy of `env` whose resolver keeps to the bounds of one check or tool
// run starting now: `stop`, the lookup budget, and the count of unanswered
// queries `silent` (shared by the checks of one report; a fresh one per tool
// run). Any thread.
inline Env Bounded(const Env& env, std::stop_token stop, std::shared_ptr<std::atomic<int>> silent) {
  Env out = env;
  out.resolver =
      env.resolver.Limited({.stop = std::move(stop),
                            .deadline = std::chrono::steady_clock::now() + env.lookupBudget,
                            .silent = std::move(silent),
                            .silentLimit = env.silentLimit});
  return out;
}

}  // namespace service::net
