#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/error.h"

namespace service::net {

// Where the web, reference and reputation tools look things up. Public
// services are defaults only; tests point each at a fixture on 127.0.0.1.
struct ToolSettings {
  // "{domain}" is replaced by the name asked about.
  std::string hstsPreloadUrl = "https://hstspreload.org/api/v2/status?domain={domain}";
  std::string ctSearchUrl = "https://crt.sh/?q={domain}&output=json&exclude=expired";
  // The folder that holds the IANA bootstrap files dns.json, ipv4.json,
  // ipv6.json and asn.json.
  std::string rdapBootstrapUrl = "https://data.iana.org/rdap/";
  std::string whoisServer = "whois.iana.org";  // HOST[:PORT], the first server asked
  std::string asnZone = "asn.cymru.com";       // origin., origin6. and AS<n>. under it
  std::vector<std::string> domainLists = {"dbl.spamhaus.org", "multi.uribl.com", "multi.surbl.org"};
  std::vector<std::string> addressLists = {"zen.spamhaus.org", "bl.spamcop.net",
                                           "b.barracudacentral.org", "psbl.surriel.com"};
  // The folder of the country databases GeoIP.dat and GeoIPv6.dat.
  std::string geoipDir = "/usr/share/GeoIP";
};

namespace tools {

// Reads one command-line option of the tools into `settings`. `value` gives
// the option's argument (and fails when there is none). Returns nullopt when
// `name` is not a tool option, else the outcome: a failure names the option
// and what it expected. Any thread.
std::optional<wire::Expected<void>> ParseToolOption(
    std::string_view name, const std::function<wire::Expected<std::string>()>& value,
    ToolSettings& settings);

// The --help lines of the tool options, each with its default.
std::string ToolOptionsUsage();

// `pattern` with every "{domain}" replaced by `domain`.
std::string FillDomain(std::string_view pattern, std::string_view domain);

}  // namespace tools
}  // namespace service::net
