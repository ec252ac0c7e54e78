#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "protocol/words.h"
#include "service/net/checks/lookup.h"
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
namespace status = protocol::check_status;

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

// Targets whose addresses are looked up, per name: enough for any real set.
constexpr std::size_t kLookedUpTargets = 8;

struct Target {
  long priority = 0, weight = 0, port = 0;
  std::string host;
  std::uint32_t ttl = 0;
  std::vector<std::string> addresses;
  std::string problem;  // why a client cannot use the target
};

// RFC 2782: the target must be a name with an address record, never an
// alias. Sets `problem` when it is not.
void checkTarget(const Env& env, Target& t) {
  auto found = checks::LookupHost(env, t.host);
  if (!found) {
    t.problem = t.host + " could not be looked up: " + found.error().message;
  } else if (!found->alias.empty()) {
    t.problem = t.host + " is an alias (CNAME) for " + found->alias +
                "; an SRV target must be the name itself (RFC 2782)";
  } else if (found->addresses.empty()) {
    t.problem = t.host + " has no address (A or AAAA)";
  }
  if (found) t.addresses = std::move(found->addresses);
}

wire::Value targetsJson(const std::vector<Target>& ts) {
  wire::List l;
  for (const Target& t : ts) {
    wire::Map m{{"priority", Number(static_cast<double>(t.priority))},
                {"weight", Number(static_cast<double>(t.weight))},
                {"port", Number(static_cast<double>(t.port))},
                {"target", Text(t.host.empty() ? "." : t.host)},
                {"ttl", Number(t.ttl)}};
    if (!t.host.empty()) m["addresses"] = Texts(t.addresses);
    if (!t.problem.empty()) m["problem"] = Text(t.problem);
    l.push_back(MapValue(std::move(m)));
  }
  return wire::Value::Of(std::move(l));
}

// The SRV targets of an answer, in the order clients try them: by
// priority, then the heavier first.
std::vector<Target> targetsOf(const dns::Answer& answer) {
  std::vector<Target> ts;
  for (const dns::Record& r : answer.OfType("SRV")) {
    if (r.data.size() != 4) continue;
    ts.push_back({std::atol(r.data[0].c_str()),
                  std::atol(r.data[1].c_str()),
                  std::atol(r.data[2].c_str()),
                  r.data[3],
                  r.ttl,
                  {},
                  {}});
  }
  std::stable_sort(ts.begin(), ts.end(), [](const Target& a, const Target& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
  });
  return ts;
}

// Which names were asked about and what came back.
struct Tally {
  std::vector<std::string> published, declined, absent, errors, problems;
  std::string firstRcode;  // of the first answer
};

// The verdict's first sentence: what is published, declined or missing.
std::string namesVerdict(const std::vector<std::pair<std::string, std::string>>& names,
                         const std::string& domain, const Tally& t) {
  std::string verdict;
  if (names.size() == 1) {
    verdict = !t.published.empty() ? names[0].first + " is published."
              : !t.declined.empty()
                  ? names[0].first + " says the service is not offered (target \".\")."
                  : names[0].first + " has no SRV records" +
                        (t.firstRcode.empty() ? "" : " (" + t.firstRcode + ")") + ".";
  } else if (t.published.empty() && t.declined.empty()) {
    verdict = t.errors.empty() ? "None of the " + std::to_string(names.size()) +
                                     " common services has SRV records under " + domain + "."
                               : "None of the " + std::to_string(names.size() - t.errors.size()) +
                                     " common services that could be looked up has SRV records "
                                     "under " +
                                     domain + "; " + std::to_string(t.errors.size()) +
                                     " could not be looked up (" + t.errors[0] + ").";
  } else {
    verdict = Plural(t.published.size(), "service") + " published under " + domain +
              (t.published.empty() ? "" : ", the first " + t.published[0]) +
              (t.declined.empty() ? "" : "; " + Plural(t.declined.size(), "service") + " declined");
    verdict += ".";
  }
  return verdict;
}

}  // namespace

wire::Expected<wire::Map> SrvLookup(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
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
  Tally tally;
  std::optional<wire::Error> firstError;
  for (const auto& [name, what] : names) {
    auto ans = checks::LookUp(env, name, "SRV");
    if (!ans) {
      tally.errors.push_back(ans.error().message);
      if (!firstError) firstError = ans.error();
      continue;
    }
    if (tally.firstRcode.empty()) tally.firstRcode = ans->rcodeText;
    std::vector<Target> ts = targetsOf(*ans);
    if (ts.empty() && names.size() > 1) continue;
    // RFC 2782: a single target "." says the service is decidedly not offered.
    const bool no = ts.size() == 1 && ts[0].host.empty();
    (no ? tally.declined : ts.empty() ? tally.absent : tally.published).push_back(name);
    for (std::size_t i = 0; !no && i < ts.size() && i < kLookedUpTargets; ++i) {
      checkTarget(env, ts[i]);
      if (!ts[i].problem.empty()) tally.problems.push_back(name + ": " + ts[i].problem);
    }
    wire::Map m{{"name", Text(name)},
                {"rcode", Text(ans->rcodeText)},
                {"targets", targetsJson(ts)},
                {"offered", Bool(!no && !ts.empty())}};
    if (!what.empty()) m["service"] = Text(what);
    found.push_back(MapValue(std::move(m)));
  }
  if (tally.errors.size() == names.size()) {
    wire::Map failed =
        NotLookedUp(names.size() == 1 ? "The SRV records of " + names[0].first
                                      : "The SRV records of the " + std::to_string(names.size()) +
                                            " common services under " + domain,
                    *firstError, start);
    failed["domain"] = Text(domain);
    return failed;
  }
  wire::Map reply{{"domain", Text(domain)},
                  {"services", wire::Value::Of(std::move(found))},
                  {"asked", Number(static_cast<double>(names.size()))}};
  if (!tally.errors.empty()) reply["errors"] = Texts(tally.errors);
  if (!tally.problems.empty()) reply["problems"] = Texts(tally.problems);
  std::string verdict = namesVerdict(names, domain, tally);
  if (!tally.problems.empty()) {
    verdict += " " + Plural(tally.problems.size(), "target") +
               " cannot be used: " + tally.problems[0] + ".";
  }
  reply["status"] = Text(!tally.problems.empty() || !tally.errors.empty() ? status::kWarn
                         : tally.published.empty()                        ? status::kInfo
                                                                          : status::kPass);
  reply["verdict"] = Text(verdict);
  return reply;
}

}  // namespace service::tools
