#pragma once

#include <chrono>
#include <string>

#include "service/net/env.h"
#include "signed_zones.h"

namespace testnet {

// Time-outs of queries that should be answered: generous, so a loaded
// machine does not turn an answer into a failure.
inline constexpr std::chrono::milliseconds kAnswerTimeout{3000};
// Time-outs of queries the test expects to go unanswered.
inline constexpr std::chrono::milliseconds kSilenceTimeout{300};

// An Env that resolves through `server` (a DnsResponder) and lets
// connections reach loopback only (IPv4 or IPv4-mapped): private, shared and
// link-local stay refused, as in production. DNSSEC chains start at the
// fixtures' trust anchor, and organizational domains come from the tests'
// Public Suffix List.
inline service::net::Env LocalEnv(const std::string& server,
                                  std::chrono::milliseconds timeout = kAnswerTimeout) {
  service::net::Env env{.resolver = *service::net::dns::Resolver::New(
                            {.server = server, .timeout = timeout, .tries = 1})};
  env.egress.allowForTest = [](const service::net::egress::Address& a, std::size_t) {
    const auto range = service::net::egress::RefusedRange(a);
    return range && range->starts_with("loopback");
  };
  env.authoritativePort = env.resolver.Port();  // the responder is every name server
  env.connectTimeout = std::chrono::milliseconds(3000);
  env.blockLists = {"bl.test", "refusing.test"};
  env.trustAnchors = TrustAnchor();                 // the key of the signed "test."
  env.publicSuffixList = VELMORA_TEST_SUFFIX_LIST;  // "test" alone
  // Root servers and public resolvers are defaults only: a trace starts at
  // the responder, and a test that compares resolvers names its own.
  env.tools.rootHints = VELMORA_LOOPBACK_ROOT_HINTS;
  env.tools.resolvers.clear();
  return env;
}

}  // namespace testnet
