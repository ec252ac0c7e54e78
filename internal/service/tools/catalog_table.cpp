#include "service/tools/catalog_table.h"

#include <string>

#include "protocol/words.h"

namespace service::tools {
namespace {

using ::catalog::Tool;
namespace availability = protocol::availability;

constexpr const char* kBuiltIn = "velmora-service";
constexpr const char* kLocal = "local";
constexpr const char* kNetwork = "network";

Tool utility(const char* id, const char* name, const char* purpose, const char* source) {
  return Tool{id,      name,     "Utilities",
              purpose, kBuiltIn, std::string(availability::kLocalUtility),
              kLocal,  source,   false};
}

// A network tool the service runs: it asks the resolver the service was
// started with, or connects to the host it is given. `consent`: its traffic
// could be taken for an attack by the target's operator (consent.h).
Tool implemented(const char* id, const char* name, const char* category, const char* purpose,
                 const char* source, bool consent = false) {
  return Tool{id,       name,     category,
              purpose,  kBuiltIn, std::string(availability::kImplemented),
              kNetwork, source,   consent};
}

// A tool the service runs on its own, from the input alone: nothing is
// looked up and nothing is sent anywhere.
Tool computed(const char* id, const char* name, const char* category, const char* purpose) {
  return Tool{id,      name,       category,
              purpose, kBuiltIn,   std::string(availability::kImplemented),
              kLocal,  "computed", false};
}

// The rows in display order: a data table, one piece.
std::vector<Tool> build() {
  return {
      // Utilities: computed on the service itself from the input alone.
      utility("cidr", "CIDR Calculator",
              "Network, broadcast, first and last host, size and mask of an IPv4 or IPv6 block",
              "computed"),
      utility("decimal-ip", "Decimal IP Converter",
              "Converts an IP address to its decimal number and back", "computed"),
      utility("url-deobfuscate", "URL Deobfuscator",
              "Restores defanged URLs (hxxp, [.]), decodes percent and entity escapes and "
              "follows redirect parameters",
              "computed"),
      utility("mac-oui", "MAC Vendor Lookup",
              "Checks a MAC address's format and names its vendor from the OUI",
              "embedded OUI excerpt of the IEEE registry"),
      utility("bin-iin", "Card BIN/IIN Check",
              "Scheme, length and Luhn check digit of a card number or its leading digits",
              "embedded scheme prefix table"),
      utility("mcc", "Mobile Country Code Lookup",
              "Country of a mobile country code (E.212), or the codes of a country",
              "embedded E.212 excerpt"),

      // DNS
      implemented("dns-lookup", "DNS Lookup", "DNS",
                  "Queries the A, AAAA, MX, NS, TXT, CNAME, SOA and CAA records of a domain",
                  "recursive resolver"),
      implemented("reverse-dns", "Reverse DNS", "DNS",
                  "Finds the PTR name of an IP address and whether it resolves back to it",
                  "recursive resolver"),
      implemented("dns-trace", "DNS Delegation Trace", "DNS",
                  "Follows the delegation from the root to the authoritative servers",
                  "root and authoritative servers"),
      implemented("ns-check", "Name Server Check", "DNS",
                  "Compares the NS set of the parent and child zones and tests every server",
                  "authoritative servers"),
      implemented("soa-check", "SOA Check", "DNS",
                  "Reads the SOA record and checks serial agreement and timer values",
                  "authoritative servers"),
      implemented("dnssec-validate", "DNSSEC Validation", "DNS",
                  "Validates the chain of trust from the root to the name",
                  "recursive resolver, checked from the trust anchor"),
      implemented("caa-lookup", "CAA Lookup", "DNS",
                  "Lists the certificate authorities allowed to issue for a domain",
                  "recursive resolver"),
      implemented("txt-lookup", "TXT Record Lookup", "DNS", "Lists the TXT records of a name",
                  "recursive resolver"),
      implemented("srv-lookup", "SRV Record Lookup", "DNS",
                  "Lists the services published by SRV records", "recursive resolver"),
      implemented("cname-chain", "CNAME Chain", "DNS", "Follows CNAME records to the final name",
                  "recursive resolver"),
      implemented("wildcard-dns", "Wildcard DNS Test", "DNS",
                  "Tells whether a zone answers for names that do not exist", "recursive resolver"),
      implemented("dns-propagation", "DNS Propagation", "DNS",
                  "Compares the answers of public resolvers in several regions",
                  "public resolvers"),
      implemented("zone-transfer", "Zone Transfer Test", "DNS",
                  "Tests whether the name servers allow AXFR to anyone", "authoritative servers",
                  true),
      implemented("open-resolver", "Open Resolver Test", "DNS",
                  "Tests whether a server answers recursive queries from anywhere",
                  "the tested server", true),

      // Email
      implemented("spf", "SPF Check", "Email",
                  "Reads the SPF record and its terms and counts its DNS lookups against the "
                  "limit of 10",
                  "recursive resolver"),
      implemented("dmarc", "DMARC Check", "Email",
                  "Reads the DMARC record at _dmarc: policy, alignment and reporting addresses",
                  "recursive resolver"),
      implemented("mx-lookup", "MX Lookup", "Email",
                  "Lists the mail exchangers of a domain and their addresses",
                  "recursive resolver"),
      implemented("dkim", "DKIM Key Check", "Email", "Reads a DKIM public key for a selector",
                  "recursive resolver"),
      implemented("bimi", "BIMI Check", "Email",
                  "Reads the BIMI record and checks its logo location", "recursive resolver"),
      implemented("mta-sts", "MTA-STS Check", "Email",
                  "Fetches the MTA-STS policy and compares it with MX",
                  "recursive resolver and HTTPS"),
      implemented("tls-rpt", "TLS-RPT Check", "Email", "Reads the SMTP TLS reporting record",
                  "recursive resolver"),
      implemented("smtp-banner", "SMTP Banner", "Email",
                  "Connects to a mail server and reads its greeting", "the mail server"),
      implemented("smtp-starttls", "SMTP STARTTLS Test", "Email",
                  "Tests STARTTLS and the certificate of a mail server", "the mail server"),
      computed("email-header", "Email Header Analyzer", "Email",
               "Reads the relay path and authentication results of pasted message headers; the "
               "headers never leave the service"),

      // Web and TLS
      implemented("ssl-exam", "SSL/TLS Examination", "Web & TLS",
                  "Makes a TLS handshake with a host: protocol, cipher, certificate chain, names "
                  "and days left; internal addresses are refused",
                  "the tested server"),
      implemented("website-headers", "Website Headers", "Web & TLS",
                  "Fetches a URL and rates its security headers; internal addresses are refused",
                  "the tested server"),
      implemented("http-redirects", "HTTP Redirect Trace", "Web & TLS",
                  "Follows the redirects of a URL hop by hop", "the tested server"),
      implemented("hsts-preload", "HSTS Preload Status", "Web & TLS",
                  "Checks the HSTS header against the preload requirements", "the tested server"),
      implemented("security-txt", "security.txt Check", "Web & TLS",
                  "Fetches and validates /.well-known/security.txt", "the tested server"),
      implemented("cert-transparency", "Certificate Transparency Search", "Web & TLS",
                  "Lists certificates logged for a domain", "certificate transparency logs"),
      implemented("http-versions", "HTTP Version Support", "Web & TLS",
                  "Tests HTTP/1.1, HTTP/2 and HTTP/3 support", "the tested server"),
      implemented("cookie-audit", "Cookie Audit", "Web & TLS",
                  "Reviews the Secure, HttpOnly and SameSite flags of a site's cookies",
                  "the tested server"),
      implemented("cors-check", "CORS Check", "Web & TLS",
                  "Reviews a site's cross-origin resource sharing headers", "the tested server"),
      implemented("robots-txt", "robots.txt Viewer", "Web & TLS", "Fetches and parses robots.txt",
                  "the tested server"),

      // Network
      implemented("ping", "Ping", "Network", "Measures round-trip time and loss with ICMP echo",
                  "the tested host"),
      implemented("traceroute", "Traceroute", "Network", "Lists the routers on the path to a host",
                  "the tested host"),
      implemented("port-scan", "Port Scan", "Network",
                  "Tests which common TCP ports of a host are open", "the tested host", true),
      implemented("tcp-connect", "TCP Connect Test", "Network",
                  "Tests whether one TCP port accepts connections", "the tested host"),
      implemented("mtu-path", "Path MTU Discovery", "Network",
                  "Finds the largest packet that reaches a host", "the tested host"),
      implemented("ipv6-readiness", "IPv6 Readiness", "Network",
                  "Checks AAAA records and reachability over IPv6 of a domain's services",
                  "recursive resolver and the tested hosts"),
      implemented("asn-lookup", "ASN Lookup", "Network",
                  "Finds the autonomous system announcing an address", "routing registry"),
      implemented("whois", "WHOIS Lookup", "Network",
                  "Reads the registration record of a domain or address", "WHOIS servers"),
      implemented("rdap", "RDAP Lookup", "Network", "Reads registration data over RDAP",
                  "RDAP servers"),
      implemented("geoip", "IP Geolocation", "Network",
                  "Names the country of an address from a packaged database",
                  "GeoIP country database"),

      // Reputation
      implemented("dnsbl", "DNS Blocklist Check", "Reputation",
                  "Looks an IPv4 address up in DNS blocklists", "DNS blocklists"),
      implemented("uribl", "Domain Blocklist Check", "Reputation",
                  "Looks a domain up in domain-based blocklists", "URI blocklists"),
      implemented("ip-reputation", "IP Reputation", "Reputation",
                  "Looks an address up in DNS-based reputation lists and decodes each answer",
                  "DNS reputation lists"),
      implemented("phishing-check", "Phishing URL Check", "Reputation",
                  "Judges a URL by its name (lookalikes, raw addresses, userinfo tricks, fresh "
                  "domains) and the domain blocklists",
                  "computed, RDAP and domain blocklists"),
      implemented("domain-age", "Domain Age", "Reputation",
                  "Tells how long ago a domain was registered", "RDAP and WHOIS servers"),
  };
}

}  // namespace

const std::vector<Tool>& Catalog() {
  static const std::vector<Tool> kTools = build();
  return kTools;
}

const Tool* CatalogEntry(std::string_view id) {
  for (const Tool& t : Catalog()) {
    if (t.ID == id) return &t;
  }
  return nullptr;
}

}  // namespace service::tools
