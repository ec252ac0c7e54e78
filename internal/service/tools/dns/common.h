#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "wire/error.h"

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

}  // namespace service::tools
