#include "service/tools/tool_options.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "service/net/dns/dnssec.h"
#include "service/net/dns/resolver.h"
#include "service/net/records/tags.h"
#include "service/tools/dns/root_hints.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

using Setter = wire::Expected<void> (*)(ToolSettings& s, const std::string& v);

struct ToolOption {
  std::string_view name;
  std::string_view metavar;
  std::string_view help;
  Setter set;
  std::string (*current)(const ToolSettings& s);
};

std::unexpected<wire::Error> invalid(std::string message) {
  return wire::Fail(wire::ErrorKind::kInvalidInput, std::move(message));
}

// A configuration file the operator names; a few kilobytes at most.
constexpr std::size_t kMaxFileBytes = 1 << 20;

wire::Expected<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return invalid("cannot read the file");
  std::ostringstream out;
  out << in.rdbuf();
  std::string text = out.str();
  if (text.size() > kMaxFileBytes) return invalid("the file is larger than 1 MiB");
  return text;
}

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

constexpr std::array<ToolOption, 14> kOptions{{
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
    {"--root-hints", "FILE",
     "the root servers dns-trace starts from: zone-file NS\nrecords of the root and A/AAAA records "
     "of their hosts",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       auto hints = ReadRootHints(v);
       if (!hints) return std::unexpected(hints.error());
       s.rootHints = v;
       return {};
     },
     [](const ToolSettings& s) { return s.rootHints; }},
    {"--trust-anchor", "FILE",
     "the DNSSEC trust anchor: DS or DNSKEY records of the\nroot (or of a zone above the names "
     "asked)",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       auto anchors = dns::ReadTrustAnchors(v);
       if (!anchors) return std::unexpected(anchors.error());
       s.trustAnchorFile = v;
       return {};
     },
     [](const ToolSettings& s) { return s.trustAnchorFile; }},
    {"--resolvers", "FILE",
     "the public resolvers dns-propagation compares, one\n\"ADDRESS[:PORT] | OPERATOR | REGION\" a "
     "line",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       auto text = readFile(v);
       if (!text) return std::unexpected(text.error());
       auto list = ParseResolverList(*text);
       if (!list) return std::unexpected(list.error());
       s.resolvers = std::move(*list);
       return {};
     },
     [](const ToolSettings& s) {
       return std::to_string(s.resolvers.size()) + " built-in resolvers";
     }},
    {"--dkim-selectors", "NAME,...",
     "the DKIM selectors dkim tries for a domain given\nwithout one",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       std::vector<std::string> selectors;
       for (const std::string& part : records::Split(v, ',')) {
         auto d = ReadDomain(part);
         if (!d) return std::unexpected(d.error());
         selectors.push_back(*d);
       }
       if (selectors.empty()) return invalid("expected at least one selector");
       s.dkimSelectors = std::move(selectors);
       return {};
     },
     [](const ToolSettings& s) {
       return std::to_string(s.dkimSelectors.size()) + " common ones: " + s.dkimSelectors[0] +
              ", " + s.dkimSelectors[1] + ", ...";
     }},
    {"--open-resolver-probe", "NAME", "the name open-resolver asks the tested server to\nlook up",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       auto d = ReadDomain(v);
       if (!d) return std::unexpected(d.error());
       s.openResolverProbe = *d;
       return {};
     },
     [](const ToolSettings& s) { return s.openResolverProbe; }},
    {"--smtp-port", "N", "FOR TESTS ONLY: connect to MX hosts on port N\ninstead of 25",
     [](ToolSettings& s, const std::string& v) -> wire::Expected<void> {
       unsigned port = 0;
       const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
       if (ec != std::errc() || end != v.data() + v.size() || port == 0 || port > 65535)
         return invalid("expected a port from 1 to 65535");
       s.smtpPort = static_cast<std::uint16_t>(port);
       return {};
     },
     [](const ToolSettings& s) { return std::to_string(s.smtpPort); }},
}};

}  // namespace

std::optional<wire::Expected<void>> ParseToolOption(std::string_view name, const std::string& value,
                                                    ToolSettings& settings) {
  for (const ToolOption& o : kOptions) {
    if (o.name != name) continue;
    auto set = o.set(settings, value);
    if (!set) {
      return std::unexpected(
          wire::Error{std::string(name) + ": " + set.error().message + ", got \"" + value + "\"",
                      wire::ErrorKind::kInvalidInput});
    }
    return wire::Expected<void>{};
  }
  return std::nullopt;
}

std::vector<cmdline::Option> ToolCommandLine() {
  const ToolSettings defaults;
  std::vector<cmdline::Option> out;
  for (const ToolOption& o : kOptions) {
    out.push_back({std::string(o.name), "", std::string(o.metavar),
                   std::string(o.help) + "\n(default " + o.current(defaults) + ")"});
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

wire::Expected<std::vector<PublicResolver>> ParseResolverList(std::string_view text) {
  std::vector<PublicResolver> out;
  for (const std::string& raw : records::Split(text, '\n')) {
    const std::string line = records::Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto fields = records::Split(line, '|');
    if (fields.size() != 3 || !dns::ParseServer(fields[0])) {
      return invalid("line \"" + line + "\": expected \"ADDRESS[:PORT] | OPERATOR | REGION\"");
    }
    out.push_back({fields[0], fields[1], fields[2]});
  }
  if (out.empty()) return invalid("no resolver is listed");
  return out;
}

}  // namespace service::tools
