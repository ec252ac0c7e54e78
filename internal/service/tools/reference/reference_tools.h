#pragma once

#include <string_view>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// The reference and reputation tools: registries (WHOIS on port 43, RDAP
// through the IANA bootstrap files), the DNS-based AS and block list zones
// of Env::tools, and the country database on disk. Every connection goes
// through the egress filter. Errors start with the tool's ID: kInvalidInput
// for bad input, kRefused from the filter. Any thread.
wire::Expected<wire::Map> AsnLookup(const Env& env, std::string_view input);
wire::Expected<wire::Map> Whois(const Env& env, std::string_view input);
wire::Expected<wire::Map> Rdap(const Env& env, std::string_view input);
wire::Expected<wire::Map> DomainAge(const Env& env, std::string_view input);
wire::Expected<wire::Map> GeoIp(const Env& env, std::string_view input);
wire::Expected<wire::Map> Uribl(const Env& env, std::string_view input);
wire::Expected<wire::Map> IpReputation(const Env& env, std::string_view input);
wire::Expected<wire::Map> PhishingCheck(const Env& env, std::string_view input);

wire::Expected<wire::Map> Dnsbl(const Env& env, std::string_view ip);

}  // namespace service::tools
