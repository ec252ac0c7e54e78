#include <array>
#include <string>

#include "service/net/records/tags.h"
#include "service/net/tools/input.h"
#include "service/net/tools/settings.h"
#include "text/ascii_case.h"

namespace service::net::tools {
namespace {

using Setter = wire::Expected<void> (*)(ToolSettings& s, const std::string& v);

struct ToolOption {
  std::string_view name;
  std::string_view metavar;
  std::string_view help;
  Setter set;
  std::string (*current)(const ToolSettings& s);
};

wire::Expected<void> httpUrl(std::string& out, const std::string& v) {
  const std::string l = text::AsciiLower(v);
  if (!l.starts_with("http://") && !l.starts_with("https://")) {
    return wire::Fail(wire::ErrorKind::kInvalidInput, "expected an http or https URL");
  }
  out = v;
  return {};
}

wire::Expected<void> domainList(std::vector<std::string>& out, const std::string& v) {
  std::vector<std::string> lists;
  for (const std::string& part : records::Split(v, ',')) {
    auto d = ReadDomain(part);
    if (!d) return std::unexpected(d.error());
    lists.push_back(*d);
  }
  out = std::move(lists);  // empty: no lists are asked
  return {};
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

constexpr std::array<ToolOption, 8> kOptions{{
    {"--hsts-preload-url", "URL", "the preload list's status API; {domain} is the name",
     [](ToolSettings& s, const std::string& v) { return httpUrl(s.hstsPreloadUrl, v); },
     [](const ToolSettings& s) { return s.hstsPreloadUrl; }},
    {"--ct-search-url", "URL", "the certificate transparency search; {domain} is the name",
     [](ToolSettings& s, const std::string& v) { return httpUrl(s.ctSearchUrl, v); },
     [](const ToolSettings& s) { return s.ctSearchUrl; }},
    {"--rdap-bootstrap-url", "URL", "the folder of the RDAP bootstrap files (dns.json, ...)",
     [](ToolSettings& s, const std::string& v) {
       auto r = httpUrl(s.rdapBootstrapUrl, v);
       if (r && !s.rdapBootstrapUrl.ends_with('/')) s.rdapBootstrapUrl += '/';
       return r;
     },
     [](const ToolSettings& s) { return s.rdapBootstrapUrl; }},
    {"--whois-server", "HOST[:PORT]", "the WHOIS server asked first",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       auto hp = ReadHostPort(v, 43);
       if (!hp) return std::unexpected(hp.error());
       s.whoisServer = v;
       return {};
     },
     [](const ToolSettings& s) { return s.whoisServer; }},
    {"--asn-zone", "ZONE", "the DNS zone that maps addresses to AS numbers",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       auto d = ReadDomain(v);
       if (!d) return std::unexpected(d.error());
       s.asnZone = *d;
       return {};
     },
     [](const ToolSettings& s) { return s.asnZone; }},
    {"--domain-lists", "ZONE,...", "the DNS domain block lists of uribl and phishing-check",
     [](ToolSettings& s, const std::string& v) { return domainList(s.domainLists, v); },
     [](const ToolSettings& s) { return joined(s.domainLists); }},
    {"--address-lists", "ZONE,...", "the DNS address lists of ip-reputation",
     [](ToolSettings& s, const std::string& v) { return domainList(s.addressLists, v); },
     [](const ToolSettings& s) { return joined(s.addressLists); }},
    {"--geoip-dir", "DIR", "the folder of GeoIP.dat and GeoIPv6.dat",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       if (v.empty()) return wire::Fail(wire::ErrorKind::kInvalidInput, "expected a folder");
       s.geoipDir = v;
       return {};
     },
     [](const ToolSettings& s) { return s.geoipDir; }},
}};

}  // namespace

std::optional<wire::Expected<void>> ParseToolOption(
    std::string_view name, const std::function<wire::Expected<std::string>()>& value,
    ToolSettings& settings) {
  for (const ToolOption& o : kOptions) {
    if (o.name != name) continue;
    auto v = value();
    if (!v) return std::unexpected(v.error());
    auto set = o.set(settings, *v);
    if (!set) {
      return std::unexpected(
          wire::Error{std::string(name) + ": " + set.error().message + ", got \"" + *v + "\"",
                      wire::ErrorKind::kInvalidInput});
    }
    return wire::Expected<void>{};
  }
  return std::nullopt;
}

std::string ToolOptionsUsage() {
  const ToolSettings defaults;
  std::string out;
  for (const ToolOption& o : kOptions) {
    std::string head = "  " + std::string(o.name) + " " + std::string(o.metavar);
    out += head + "\n                        " + std::string(o.help) +
           "\n                        (default " + o.current(defaults) + ")\n";
  }
  return out;
}

std::string FillDomain(std::string_view pattern, std::string_view domain) {
  constexpr std::string_view kHole = "{domain}";
  std::string out;
  while (true) {
    const auto at = pattern.find(kHole);
    out.append(pattern.substr(0, at));
    if (at == std::string_view::npos) return out;
    out.append(domain);
    pattern.remove_prefix(at + kHole.size());
  }
}

}  // namespace service::net::tools
