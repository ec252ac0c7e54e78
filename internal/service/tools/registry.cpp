#include "service/tools/registry.h"

#include <array>

#include "protocol/parameter_key.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/local/bin_iin.h"
#include "service/tools/local/cidr.h"
#include "service/tools/local/decimal_ip.h"
#include "service/tools/local/mac_oui.h"
#include "service/tools/local/mcc.h"
#include "service/tools/local/url_deobfuscate.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/web/web_tools.h"

namespace service::tools {
namespace {

// Each tool takes its input under the key the desktop's tool dialog sends.
constexpr Tool tool(std::string_view id, ToolFn run) {
  return Tool{id, protocol::ParameterKey(id), nullptr, run};
}
constexpr Tool local(std::string_view id, LocalToolFn run) {
  return Tool{id, protocol::ParameterKey(id), run, nullptr};
}

constexpr std::array kTools{
    // Local utilities
    local("cidr", &Cidr),
    local("decimal-ip", &DecimalIP),
    local("url-deobfuscate", &UrlDeobfuscate),
    local("mac-oui", &MacOui),
    local("bin-iin", &BinIin),
    local("mcc", &Mcc),
    // DNS
    tool("dns-lookup", &DnsLookup),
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
    tool("spf", &Spf),
    tool("dmarc", &Dmarc),
    tool("mx-lookup", &MxLookup),
    tool("dkim", &Dkim),
    tool("bimi", &Bimi),
    tool("mta-sts", &MtaSts),
    tool("tls-rpt", &TlsRpt),
    tool("smtp-banner", &SmtpBanner),
    tool("smtp-starttls", &SmtpStarttls),
    tool("email-header", &EmailHeader),
    // Web
    tool("ssl-exam", &SslExam),
    tool("website-headers", &WebsiteHeaders),
    tool("http-redirects", &HttpRedirects),
    tool("hsts-preload", &HstsPreload),
    tool("security-txt", &SecurityTxt),
    tool("cert-transparency", &CertTransparency),
    tool("http-versions", &HttpVersions),
    tool("cookie-audit", &CookieAudit),
    tool("cors-check", &CorsCheck),
    tool("robots-txt", &RobotsTxt),
    // Network
    tool("ping", &Ping),
    tool("traceroute", &Traceroute),
    tool("tcp-connect", &TcpConnect),
    tool("port-scan", &PortScan),
    tool("mtu-path", &MtuPath),
    tool("ipv6-readiness", &Ipv6Readiness),
    // Reference and reputation
    tool("dnsbl", &Dnsbl),
    tool("asn-lookup", &AsnLookup),
    tool("whois", &Whois),
    tool("rdap", &Rdap),
    tool("domain-age", &DomainAge),
    tool("geoip", &GeoIp),
    tool("uribl", &Uribl),
    tool("ip-reputation", &IpReputation),
    tool("phishing-check", &PhishingCheck),
};

}  // namespace

std::span<const Tool> All() { return kTools; }

const Tool* Find(std::string_view id) {
  for (const Tool& t : kTools) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace service::tools
