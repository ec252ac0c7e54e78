#include <array>

#include "protocol/parameter_key.h"
#include "service/net/tools/dns/dns_tools.h"
#include "service/net/tools/mail/mail_tools.h"
#include "service/net/tools/net_tools.h"
#include "service/net/tools/network/network_tools.h"
#include "service/net/tools/reference/reference_tools.h"
#include "service/net/tools/web/web_tools.h"

namespace service::net::tools {
namespace {

// Each tool takes its input under the key the desktop's tool dialog sends.
constexpr NetTool tool(std::string_view id, NetToolFn run) {
  return NetTool{id, protocol::ParameterKey(id), run};
}

constexpr std::array kTools{
    tool("dns-lookup", &DnsLookup),
    tool("spf", &Spf),
    tool("dmarc", &Dmarc),
    tool("dnsbl", &Dnsbl),
    tool("ssl-exam", &SslExam),
    tool("website-headers", &WebsiteHeaders),
    // Web, network, reference and reputation
    tool("http-redirects", &HttpRedirects),
    tool("hsts-preload", &HstsPreload),
    tool("security-txt", &SecurityTxt),
    tool("cert-transparency", &CertTransparency),
    tool("http-versions", &HttpVersions),
    tool("cookie-audit", &CookieAudit),
    tool("cors-check", &CorsCheck),
    tool("robots-txt", &RobotsTxt),
    tool("ping", &Ping),
    tool("traceroute", &Traceroute),
    tool("tcp-connect", &TcpConnect),
    tool("port-scan", &PortScan),
    tool("mtu-path", &MtuPath),
    tool("ipv6-readiness", &Ipv6Readiness),
    tool("asn-lookup", &AsnLookup),
    tool("whois", &Whois),
    tool("rdap", &Rdap),
    tool("domain-age", &DomainAge),
    tool("geoip", &GeoIp),
    tool("uribl", &Uribl),
    tool("ip-reputation", &IpReputation),
    tool("phishing-check", &PhishingCheck),
    // DNS
    tool("reverse-dns", &ReverseDns),
    tool("dns-trace", &DnsTrace),
    tool("ns-check", &NsCheck),
    tool("soa-check", &SoaCheck),
    tool("dnssec-validate", &DnssecValidate),
    tool("caa-lookup", &CaaLookup),
    tool("txt-lookup", &TxtLookup),
    tool("srv-lookup", &SrvLookup),
    tool("cname-chain", &CnameChain),
    tool("wildcard-dns", &WildcardDns),
    tool("dns-propagation", &DnsPropagation),
    tool("zone-transfer", &ZoneTransfer),
    tool("open-resolver", &OpenResolver),
    // Email
    tool("mx-lookup", &MxLookup),
    tool("dkim", &Dkim),
    tool("bimi", &Bimi),
    tool("mta-sts", &MtaSts),
    tool("tls-rpt", &TlsRpt),
    tool("smtp-banner", &SmtpBanner),
    tool("smtp-starttls", &SmtpStarttls),
    tool("email-header", &EmailHeader),
};

}  // namespace

std::span<const NetTool> NetTools() { return kTools; }

const NetTool* FindNet(std::string_view id) {
  for (const NetTool& t : kTools) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace service::net::tools
