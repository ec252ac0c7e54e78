#pragma once

#include <string>
#include <vector>

#include "service/net/dns/resolver.h"
#include "service/net/egress/tls_probe.h"
#include "service/tools/net_names.h"
#include "wire/object.h"

namespace service::tools {

// One TLSA record (RFC 6698) held against the certificates a server sent.
struct TlsaMatch {
  int usage = -1, selector = -1, matchingType = -1;
  std::string data;  // hexadecimal, lower case
  bool matches = false;
  int certificate = -1;  // the index in the chain of the certificate it matched
  std::string note;      // why it cannot match, or cannot count for SMTP
};

// Matches each TLSA record against `chain` (leaf first): DANE-EE (3)
// against the leaf, DANE-TA (2) against the certificates above it; the
// PKIX usages (0, 1) are matched too but RFC 7672 3.1.3 does not let SMTP
// rely on them. Pure computation; any thread.
std::vector<TlsaMatch> MatchTlsa(const std::vector<dns::Record>& tlsa,
                                 const std::vector<egress::Certificate>& chain);

wire::Value TlsaJson(const std::vector<TlsaMatch>& matches);

}  // namespace service::tools
