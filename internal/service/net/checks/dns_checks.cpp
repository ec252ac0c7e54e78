#include <cstdlib>
#include <optional>

#include "service/net/checks/check_fns.h"
#include "service/net/checks/lookup.h"
#include "service/net/dns/record_json.h"
#include "service/net/egress/address.h"
#include "service/net/records/tags.h"
#include "service/net/tools/reply.h"

namespace service::net::checks {
namespace {

std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Whether the server at `address` answers for the zone with its SOA,
// authoritatively. `why` says what went wrong otherwise.
bool answersFor(const Env& env, const std::string& address, std::string_view domain,
                std::string& why) {
  const auto a = egress::Address::Parse(address);
  std::string range;
  if (!a || !env.egress.Allows(*a, 0, &range)) {
    why = "not queried: " + address + " is in the " + range + " range";
    return false;
  }
  auto ans = env.resolver.QueryAt(address, env.authoritativePort, domain, "SOA");
  if (!ans) {
    why = ans.error().message;
    return false;
  }
  if (!ans->Ok()) {
    why = "answered " + ans->rcodeText;
    return false;
  }
  if (!ans->authoritative || ans->OfType("SOA").empty()) {
    why = "answered without authority for the zone (lame delegation)";
    return false;
  }
  return true;
}

}  // namespace

Outcome CheckNs(const Env& env, std::string_view domain, std::stop_token stop) {
  auto ans = env.resolver.Query(domain, "NS");
  if (!ans) return NoAnswer(kFail, "The NS records", ans.error());
  if (ans->NxDomain())
    return {kFail, "The domain does not exist (NXDOMAIN).", {{"rcode", Text(ans->rcodeText)}}};
  if (!ans->Ok()) {
    return {kFail,
            "The NS query was answered with " + ans->rcodeText + ".",
            {{"rcode", Text(ans->rcodeText)}}};
  }
  const auto ns = ans->OfType("NS");
  wire::List servers;
  std::size_t answering = 0;
  for (const auto& r : ns) {
    if (stop.stop_requested()) return Stopped();
    const std::string host = r.Text();
    wire::Map s{{"host", Text(host)}};
    auto addrs = HostAddresses(env, host);
    std::vector<std::string> problems;
    bool ok = false;
    if (!addrs || addrs->empty()) {
      problems.push_back(addrs ? "the host has no address" : addrs.error().message);
    } else {
      for (const std::string& a : *addrs) {
        std::string why;
        if (answersFor(env, a, domain, why)) {
          ok = true;
        } else {
          problems.push_back(a + ": " + why);
        }
      }
      s["addresses"] = Texts(*addrs);
    }
    s["answering"] = Flag(ok);
    if (!problems.empty()) s["problems"] = Texts(problems);
    answering += ok;
    servers.push_back(Obj(std::move(s)));
  }
  wire::Map ev{{"name_servers", wire::Value::Of(std::move(servers))},
               {"answering", Num(static_cast<double>(answering))},
               {"records", dns::RecordsJson(ns)}};
  if (ns.empty()) return {kFail, "The domain has no NS records.", std::move(ev)};
  if (answering == 0) {
    return {kFail, "None of the " + plural(ns.size(), "name server") + " answers for the zone.",
            std::move(ev)};
  }
  if (answering < ns.size()) {
    return {kWarn,
            std::to_string(ns.size() - answering) + " of " + plural(ns.size(), "name server") +
                " do not answer for the zone.",
            std::move(ev)};
  }
  if (ns.size() < 2) {
    return {kWarn, "Only one name server: RFC 2182 asks for at least two, on separate networks.",
            std::move(ev)};
  }
  return {kPass, plural(ns.size(), "name server") + ", all answering authoritatively.",
          std::move(ev)};
}

Outcome CheckSoa(const Env& env, std::string_view domain, std::stop_token) {
  auto ans = env.resolver.Query(domain, "SOA");
  if (!ans) return NoAnswer(kFail, "The SOA record", ans.error());
  if (!ans->Ok())
    return {kFail,
            "The SOA query was answered with " + ans->rcodeText + ".",
            {{"rcode", Text(ans->rcodeText)}}};
  const auto soa = ans->OfType("SOA");
  if (soa.empty() || soa[0].data.size() != 7) {
    return {kFail,
            "The domain has no SOA record of its own: it is not the apex of a zone.",
            {{"authority", dns::RecordsJson(ans->authority)}}};
  }
  const auto& d = soa[0].data;
  const long refresh = std::atol(d[3].c_str()), retry = std::atol(d[4].c_str()),
             expire = std::atol(d[5].c_str()), minimum = std::atol(d[6].c_str());
  wire::Map ev{{"soa", dns::RecordJson(soa[0])}};
  std::vector<std::string> notes;
  if (retry >= refresh) notes.push_back("retry is not shorter than refresh");
  if (expire < refresh + retry) notes.push_back("expire is shorter than refresh plus retry");
  if (expire < 604800) notes.push_back("expire is below one week (RFC 1912 suggests 2 to 4 weeks)");
  if (minimum > 86400) notes.push_back("the negative-caching TTL is above one day (RFC 2308)");
  if (!notes.empty()) {
    ev["notes"] = Texts(notes);
    std::string text = "The SOA record exists, but ";
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "; " : "") + notes[i];
    return {kWarn, text + ".", std::move(ev)};
  }
  return {kPass, "The SOA record exists and its timers are within the usual ranges.",
          std::move(ev)};
}

Outcome CheckCaa(const Env& env, std::string_view domain, std::stop_token stop) {
  // RFC 8659 3: the CAA set of the closest name that has one applies.
  std::string name(domain);
  while (true) {
    if (stop.stop_requested()) return Stopped();
    auto ans = env.resolver.Query(name, "CAA");
    if (!ans) return NoAnswer(kWarn, "The CAA records", ans.error());
    const auto caa = ans->OfType("CAA");
    if (!caa.empty()) {
      std::vector<std::string> issuers, unknownCritical;
      for (const auto& r : caa) {
        if (r.data.size() != 3) continue;
        const std::string& tag = r.data[1];
        const bool critical = (std::atoi(r.data[0].c_str()) & 128) != 0;
        if (tag == "issue" || tag == "issuewild") {
          issuers.push_back(tag + " " + r.data[2]);
        } else if (critical && tag != "iodef" && tag != "contactemail" && tag != "contactphone") {
          unknownCritical.push_back(tag);
        }
      }
      wire::Map ev{
          {"name", Text(name)}, {"records", dns::RecordsJson(caa)}, {"issuers", Texts(issuers)}};
      if (!unknownCritical.empty()) {
        return {kFail,
                "A CAA record marked critical has a tag CAs do not know (" + unknownCritical[0] +
                    "): every CA must refuse to issue.",
                std::move(ev)};
      }
      if (issuers.empty()) {
        return {kWarn, "CAA records exist but none says which CA may issue.", std::move(ev)};
      }
      const std::string where = name == domain ? "" : " (inherited from " + name + ")";
      return {kPass, "CAA records name the CAs that may issue certificates" + where + ".",
              std::move(ev)};
    }
    const auto dot = name.find('.');
    if (dot == std::string::npos || name.find('.', dot + 1) == std::string::npos) break;
    name = name.substr(dot + 1);  // climb, but not to the top-level domain alone
  }
  return {kWarn,
          "No CAA records: any certificate authority may issue certificates for the domain.",
          {{"name", Text(domain)}}};
}

Outcome CheckIpv6(const Env& env, std::string_view domain, std::stop_token stop) {
  std::vector<std::string> hosts{std::string(domain)};
  if (auto ns = env.resolver.Query(domain, "NS")) {
    for (const auto& r : ns->OfType("NS")) hosts.push_back(r.Text());
  }
  if (auto mx = MxHosts(env, domain)) {
    for (const auto& h : mx->hosts) hosts.push_back(h.host);
  }
  wire::List list;
  std::vector<std::string> with, without;
  std::optional<wire::Error> domainError;
  for (const std::string& h : hosts) {
    if (stop.stop_requested()) return Stopped();
    auto ans = env.resolver.Query(h, "AAAA");
    std::vector<std::string> v6;
    if (ans) {
      for (const auto& r : ans->OfType("AAAA")) v6.push_back(r.Text());
    } else if (h == domain) {
      domainError = ans.error();
    }
    (v6.empty() ? without : with).push_back(h);
    list.push_back(Obj({{"host", Text(h)}, {"aaaa", Texts(v6)}}));
  }
  // A lookup that got no answer says nothing about IPv6.
  if (with.empty() && domainError) return NoAnswer(kWarn, "The AAAA records", *domainError);
  wire::Map ev{{"hosts", wire::Value::Of(std::move(list))}};
  if (with.empty()) {
    return {kWarn,
            "Neither the domain nor its name servers and mail hosts have IPv6 (AAAA) records.",
            std::move(ev)};
  }
  if (!without.empty()) {
    ev["without_ipv6"] = Texts(without);
    return {kWarn,
            std::to_string(without.size()) + " of " + std::to_string(hosts.size()) +
                " names have no AAAA record, the first being " + without[0] + ".",
            std::move(ev)};
  }
  return {kPass, "The domain, its name servers and its mail hosts all have AAAA records.",
          std::move(ev)};
}

}  // namespace service::net::checks
