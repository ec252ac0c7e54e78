#include <cstdlib>
#include <optional>

#include "service/net/checks/check_fns.h"
#include "service/net/checks/lookup.h"
#include "service/net/dns/record_json.h"
#include "service/net/egress/address.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "text/ascii_case.h"

namespace service::net::checks {
namespace {

std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Nothing when the server at `address` answers for the zone with its SOA,
// authoritatively; otherwise what went wrong.
wire::Expected<void> answersFor(const Env& env, const std::string& address,
                                std::string_view domain) {
  if (auto admitted = env.egress.AdmitText(address, 0); !admitted) {
    return wire::Fail("not queried: " + admitted.error().message);
  }
  auto ans = env.resolver.QueryAt(address, env.authoritativePort, domain, "SOA");
  if (!ans) return std::unexpected(ans.error());
  if (!ans->Ok()) return wire::Fail("answered " + ans->rcodeText);
  if (!ans->authoritative || ans->OfType("SOA").empty()) {
    return wire::Fail("answered without authority for the zone (lame delegation)");
  }
  return {};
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
        if (auto answered = answersFor(env, a, domain)) {
          ok = true;
        } else {
          problems.push_back(a + ": " + answered.error().message);
        }
      }
      s["addresses"] = Texts(*addrs);
    }
    s["answering"] = Bool(ok);
    if (!problems.empty()) s["problems"] = Texts(problems);
    answering += ok;
    servers.push_back(MapValue(std::move(s)));
  }
  wire::Map ev{{"name_servers", wire::Value::Of(std::move(servers))},
               {"answering", Number(static_cast<double>(answering))},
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
  std::vector<dns::Record> soa, cname;
  for (const auto& r : ans->answer) {
    if (r.name != domain) continue;  // an alias's answer holds its target's records too
    if (r.type == "SOA" && r.data.size() == 7) soa.push_back(r);
    if (r.type == "CNAME") cname.push_back(r);
  }
  if (soa.empty()) {
    wire::Map ev{{"authority", dns::RecordsJson(ans->authority)}};
    if (!cname.empty()) {
      ev["cname"] = dns::RecordsJson(cname);
      ev["answered_soa"] = dns::RecordsJson(ans->OfType("SOA"));
      return {kFail,
              "The domain has no SOA record of its own: it is an alias (CNAME) for " +
                  cname[0].Text() +
                  ", not the apex of a zone; the SOA that came with the answer is that of " +
                  cname[0].Text() + "'s zone.",
              std::move(ev)};
    }
    return {kFail, "The domain has no SOA record of its own: it is not the apex of a zone.",
            std::move(ev)};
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
    if (!ans->Ok() && !ans->NxDomain()) {
      // RFC 8659 3: a CA may not read a failed lookup as permission.
      return {kFail,
              "The CAA lookup at " + name + " was answered " + ans->rcodeText +
                  ": CAs must not issue certificates while it fails, so none can be issued. "
                  "Mend the name's DNS (a zone whose signatures do not validate is the usual "
                  "cause).",
              {{"name", Text(name)}, {"rcode", Text(ans->rcodeText)}}};
    }
    const auto caa = ans->OfType("CAA");
    if (!caa.empty()) {
      std::vector<std::string> issuers, unknownCritical;
      for (const auto& r : caa) {
        if (r.data.size() != 3) continue;
        const std::string tag = text::AsciiLower(r.data[1]);  // RFC 8659 4.1: any case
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
  std::vector<std::string> notes;  // lookups that failed, which say nothing about IPv6
  if (auto ns = env.resolver.Query(domain, "NS"); !ns) {
    notes.push_back(ns.error().message);
  } else if (!ns->Ok() && !ns->NxDomain()) {
    notes.push_back("DNS query " + std::string(domain) + " NS: " + ns->rcodeText);
  } else {
    for (const auto& r : ns->OfType("NS")) hosts.push_back(r.Text());
  }
  if (auto mx = MxHosts(env, domain)) {
    for (const auto& h : mx->hosts) hosts.push_back(h.host);
  } else {
    notes.push_back(mx.error().message);
  }
  wire::List list;
  std::vector<std::string> with, without, failed;
  std::optional<wire::Error> domainError;
  for (const std::string& h : hosts) {
    if (stop.stop_requested()) return Stopped();
    auto ans = env.resolver.Query(h, "AAAA");
    std::optional<wire::Error> error;
    if (!ans) {
      error = ans.error();
    } else if (!ans->Ok() && !ans->NxDomain()) {
      error = wire::Error{"DNS query " + h + " AAAA: " + ans->rcodeText, wire::ErrorKind::kStatus};
    }
    std::vector<std::string> v6;
    wire::Map m{{"host", Text(h)}};
    if (error) {
      m["error"] = Text(error->message);
      if (h == domain) domainError = error;
      failed.push_back(h);
    } else {
      for (const auto& r : ans->OfType("AAAA")) v6.push_back(r.Text());
      (v6.empty() ? without : with).push_back(h);
    }
    m["aaaa"] = Texts(v6);
    list.push_back(MapValue(std::move(m)));
  }
  if (domainError) return NoAnswer(kWarn, "The AAAA records", *domainError);
  wire::Map ev{{"hosts", wire::Value::Of(std::move(list))}};
  if (!notes.empty()) ev["lookup_errors"] = Texts(notes);
  if (!failed.empty()) {
    ev["lookup_failed"] = Texts(failed);
    return {kWarn,
            "The AAAA records of " + failed[0] +
                " could not be looked up, so whether it has IPv6 is not known.",
            std::move(ev)};
  }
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
  if (!notes.empty()) {
    return {kWarn,
            "The domain, and the name servers and mail hosts that could be looked up, have AAAA "
            "records; but " +
                notes[0] + ".",
            std::move(ev)};
  }
  return {kPass, "The domain, its name servers and its mail hosts all have AAAA records.",
          std::move(ev)};
}

}  // namespace service::net::checks
