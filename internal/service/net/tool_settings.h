#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/dnssec.h"
#include "wire/error.h"

namespace service::net {

// A public resolver that "dns-propagation" asks.
struct PublicResolver {
  std::string server;  // "ADDRESS" or "ADDRESS:PORT" ("[V6]:PORT"), as dns::ParseServer reads it
  std::string operatorName;
  std::string region;
};

// The resolvers "dns-propagation" asks when the service is given none.
std::vector<PublicResolver> DefaultPublicResolvers();

// The DKIM selectors "dkim" tries for a domain given without one.
std::vector<std::string> DefaultDkimSelectors();

// Where the tools look things up. Public services are defaults only; tests
// point each at a fixture on 127.0.0.1.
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
  // The root servers "dns-trace" starts from (zone-file lines: NS and A/AAAA).
  std::string rootHints = "/usr/share/dns/root.hints";
  // The DNSSEC trust anchor of "dnssec-validate" and the "dnssec" check (DS
  // or DNSKEY lines), unless Env::trustAnchors names one.
  std::string trustAnchorFile = dns::kDefaultTrustAnchorFile;
  std::vector<PublicResolver> resolvers = DefaultPublicResolvers();
  std::vector<std::string> dkimSelectors = DefaultDkimSelectors();
  // What "open-resolver" asks the server for: a name it is unlikely to serve
  // itself, so that an answer means it recursed.
  std::string openResolverProbe = "example.com";
  std::uint16_t smtpPort = 25;  // where the SMTP tools connect to an MX host
};

}  // namespace service::net
