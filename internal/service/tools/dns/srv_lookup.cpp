#include <algorithm>
#include <cstdlib>
#include <optional>

#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "srv-lookup";

// The services looked for when only a domain is given.
constexpr std::pair<std::string_view, std::string_view> kCommon[] = {
    {"_sip._tcp", "SIP"},
    {"_sip._udp", "SIP"},
    {"_sips._tcp", "SIP over TLS"},
    {"_xmpp-client._tcp", "XMPP clients"},
    {"_xmpp-server._tcp", "XMPP servers"},
    {"_submission._tcp", "mail submission"},
    {"_submissions._tcp", "mail submission over TLS"},
    {"_imap._tcp", "IMAP"},
    {"_imaps._tcp", "IMAP over TLS"},
    {"_pop3s._tcp", "POP3 over TLS"},
    {"_autodiscover._tcp", "mail client set-up"},
    {"_caldavs._tcp", "calendars (CalDAV)"},
    {"_carddavs._tcp", "contacts (CardDAV)"},
    {"_ldap._tcp", "LDAP"},
    {"_kerberos._udp", "Kerberos"},
    {"_matrix-fed._tcp", "Matrix federation"},
};

struct Target {
  long priority = 0, weight = 0, port = 0;
  std::string host;
  std::uint32_t ttl = 0;
};

wire::Value targetsJson(const std::vector<Target>& ts) {
  wire::List l;
  for (const Target& t : ts) {
    l.push_back(MapValue({{"priority", Number(static_cast<double>(t.priority))},
                          {"weight", Number(static_cast<double>(t.weight))},
                          {"port", Number(static_cast<double>(t.port))},
                          {"target", Text(t.host.empty() ? "." : t.host)},
                          {"ttl", Number(t.ttl)}}));
  }
  return wire::Value::Of(std::move(l));
}

}  // namespace

wire::Expected<wire::Map> SrvLookup(const Env& env, std::string_view input) {
  std::string text = text::AsciiLower(records::Trim(input));
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::vector<std::pair<std::string, std::string>> names;  // name, what it is for
  std::string domain;
  if (text.starts_with("_")) {
    // "_service._proto.domain": the service and protocol labels, then the domain.
    auto full = ReadDomain(text);
    if (!full) return BadInput(kId, full.error().message);
    const auto first = full->find('.');
    const auto second = first == std::string::npos ? first : full->find('.', first + 1);
    if (second == std::string::npos || (*full)[first + 1] != '_') {
      return BadInput(kId,
                      "expected \"_service._proto.domain\" (such as _sip._tcp.example.com) "
                      "or a domain, got \"" +
                          text + "\"");
    }
    domain = full->substr(second + 1);
    names.emplace_back(*full, "");
  } else {
    auto d = ReadNameInput(input);
    if (!d) return BadInput(kId, d.error().message);
    domain = *d;
    for (const auto& [prefix, what] : kCommon) {
      names.emplace_back(std::string(prefix) + "." + domain, std::string(what));
    }
  }
  wire::List found;
  std::vector<std::string> published, declined, errors;
  std::optional<wire::Error> firstError;
  for (const auto& [name, what] : names) {
    auto ans = env.resolver.Query(name, "SRV");
    if (!ans) {
      errors.push_back(ans.error().message);
      if (!firstError) firstError = ans.error();
      continue;
    }
    std::vector<Target> ts;
    for (const dns::Record& r : ans->OfType("SRV")) {
      if (r.data.size() != 4) continue;
      ts.push_back({std::atol(r.data[0].c_str()), std::atol(r.data[1].c_str()),
                    std::atol(r.data[2].c_str()), r.data[3], r.ttl});
    }
    if (ts.empty() && names.size() > 1) continue;
    std::stable_sort(ts.begin(), ts.end(), [](const Target& a, const Target& b) {
      return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
    });
    // RFC 2782: a single target "." says the service is decidedly not offered.
    const bool no = ts.size() == 1 && ts[0].host.empty();
    (no ? declined : published).push_back(name);
    wire::Map m{{"name", Text(name)},
                {"rcode", Text(ans->rcodeText)},
                {"targets", targetsJson(ts)},
                {"offered", Bool(!no && !ts.empty())}};
    if (!what.empty()) m["service"] = Text(what);
    found.push_back(MapValue(std::move(m)));
  }
  if (errors.size() == names.size()) return std::unexpected(Prefixed(kId, *firstError));
  wire::Map reply{{"domain", Text(domain)},
                  {"services", wire::Value::Of(std::move(found))},
                  {"asked", Number(static_cast<double>(names.size()))}};
  if (!errors.empty()) reply["errors"] = Texts(errors);
  std::string verdict;
  if (names.size() == 1) {
    verdict = published.empty()
                  ? (declined.empty()
                         ? names[0].first + " has no SRV records."
                         : names[0].first + " says the service is not offered (target \".\").")
                  : names[0].first + " is published.";
  } else if (published.empty() && declined.empty()) {
    verdict = "None of the " + std::to_string(names.size()) +
              " common services has SRV records under " + domain + ".";
  } else {
    verdict = Plural(published.size(), "service") + " published under " + domain +
              (published.empty() ? "" : ", the first " + published[0]) +
              (declined.empty() ? "" : "; " + Plural(declined.size(), "service") + " declined");
    verdict += ".";
  }
  reply["verdict"] = Text(verdict);
  return reply;
}

}  // namespace service::tools
