#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// An RDAP answer: where it came from and the JSON as sent.
struct RdapAnswer {
  std::string url;       // the query URL (before redirects)
  std::string finalUrl;  // where the answer came from
  long status = 0;       // 200, or 404 when the registry does not know the object
  wire::Value json;
};

// Finds the RDAP service of `target` in the IANA bootstrap file under
// Env::tools.rdapBootstrapUrl (fetched once a day per URL and kept in
// memory, shared by all threads) and asks it, following redirects through
// the egress filter. Fails when no service covers the target, on a
// transfer error, or when the answer is neither JSON nor a 404. Any thread.
wire::Expected<RdapAnswer> AskRdap(const Env& env, const LookupTarget& target,
                                   const Budget& budget);

// The useful members of an RDAP object: its class, handle, name, status,
// events by action, the name servers, the entities' names by role, and for
// networks and AS numbers their ranges, type and country.
wire::Map ReduceRdap(const wire::Value& json);

// When a domain was registered, from RDAP or, failing that, WHOIS.
struct Registration {
  std::optional<std::int64_t> created;  // seconds since 1970
  std::string createdText;              // as the source wrote it
  std::string source;                   // "rdap" or "whois"
  std::string sourceServer;
  std::vector<std::string> errors;  // why a source gave nothing
  bool unregistered = false;        // the registry's WHOIS says no such name is registered
};
Registration FindRegistration(const Env& env, const std::string& domain, const Budget& budget);

}  // namespace service::tools
