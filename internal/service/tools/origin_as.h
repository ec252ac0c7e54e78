#pragma once

#include <string>
#include <vector>

#include "service/net/egress/address.h"
#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"

namespace service::tools {

// What the DNS zone env.tools.asnZone says of the prefix that holds an
// address: the TXT record at the address's reversed name under "origin."
// (IPv4) or "origin6." (IPv6), "64500 64501 | 192.0.2.0/24 | ZZ | test |
// 2026-01-01".
struct Origin {
  std::string query;                // the name asked
  std::string rcode;                // of the answer
  std::vector<std::string> asns;    // the announcing AS numbers ("64500"); empty: none known
  std::string record;               // the TXT text, as it came
  std::vector<std::string> fields;  // its fields split at '|': prefix, country, registry, date
};

// Looks up the origin of `address`. Fails when the query got no answer.
// Any thread.
wire::Expected<Origin> LookUpOrigin(const Env& env, const egress::Address& address);

}  // namespace service::tools
