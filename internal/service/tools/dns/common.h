#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "service/net/dns/resolver.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// The domain a DNS or mail tool is asked about: surrounding spaces, a final
// dot, a pasted URL ("https://example.com/x") or mail address
// ("user@example.com") are forgiven; the rest must be a domain name
// (ReadDomain). Fails with a sentence saying what was expected
// (kInvalidInput).
wire::Expected<std::string> ReadNameInput(std::string_view input);

// A name and a record type, as "example.com" or "example.com MX" (any case;
// `fallback` when no type is given). The type must be one the DNS tools
// ask for (A, AAAA, CAA, CNAME, DNSKEY, DS, HTTPS, MX, NAPTR, NS, PTR, SOA,
// SRV, SVCB, TLSA, TXT). Fails with a sentence (kInvalidInput).
struct NameAndType {
  std::string name;
  std::string type;
};
wire::Expected<NameAndType> ReadNameAndType(std::string_view input, std::string_view fallback);

// The reply of a DNS or mail tool whose lookup failed on the target (no
// answer, SERVFAIL, REFUSED): "WHAT could not be looked up: WHY", the
// audit's words, as a failed "lookup" step (failure.h).
wire::Map NotLookedUp(std::string_view what, const wire::Error& e,
                      std::chrono::steady_clock::time_point start);

// The target of the CNAME at `name` in an answer, empty when the name is no
// alias: an alias is neither a zone's apex nor may it be an SRV target.
std::string AliasIn(const dns::Answer& a, std::string_view name);

}  // namespace service::tools
