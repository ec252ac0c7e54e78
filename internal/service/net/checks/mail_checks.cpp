#include <algorithm>

#include "service/net/checks/check_fns.h"
#include "service/net/checks/lookup.h"
#include "service/net/records/spf.h"
#include "service/net/reply.h"

namespace service::net::checks {

Outcome CheckMx(const Env& env, std::string_view domain, std::stop_token) {
  auto mx = MxHosts(env, domain);
  if (!mx) return NoAnswer(kFail, "The MX records", mx.error());
  wire::Map ev{{"rcode", Text(mx->rcode)}, {"mx", MxJson(*mx)}, {"null_mx", Bool(mx->nullMx)}};
  if (mx->nullMx) {
    return {kInfo, "The domain publishes a null MX (RFC 7505): it accepts no mail.", std::move(ev)};
  }
  if (mx->hosts.empty()) {
    return {kWarn, "No MX records: senders fall back to the domain's own address records.",
            std::move(ev)};
  }
  std::vector<std::string> dead, aliasNames;
  std::vector<const MxHost*> failed, aliases;
  for (const auto& h : mx->hosts) {
    if (!h.error.empty()) {
      failed.push_back(&h);
    } else if (h.addresses.empty()) {
      dead.push_back(h.host);
    }
    if (!h.alias.empty()) {
      aliases.push_back(&h);
      aliasNames.push_back(h.host);
    }
  }
  if (!dead.empty()) ev["without_address"] = Texts(dead);
  if (!aliases.empty()) ev["aliases"] = Texts(aliasNames);
  if (dead.size() + failed.size() == mx->hosts.size()) {
    if (dead.empty()) {
      return {kFail,
              "The address of no MX host could be looked up (" + failed[0]->error +
                  "), so no mail can be delivered now.",
              std::move(ev)};
    }
    return {kFail, "None of the MX hosts has an address, so no mail can be delivered.",
            std::move(ev)};
  }
  if (!dead.empty()) return {kWarn, "MX host " + dead[0] + " has no address.", std::move(ev)};
  if (!failed.empty()) {
    return {kWarn,
            "The address of MX host " + failed[0]->host +
                " could not be looked up: " + failed[0]->error + ".",
            std::move(ev)};
  }
  if (!aliases.empty()) {
    const MxHost* h = aliases[0];
    return {kWarn,
            "MX host " + h->host + " is an alias (CNAME for " + h->alias +
                "): an MX must name a host with address records of its own (RFC 2181 10.3), "
                "and some senders refuse an alias. Point the MX at " +
                h->alias + ".",
            std::move(ev)};
  }
  return {kPass,
          std::to_string(mx->hosts.size()) + " MX host" + (mx->hosts.size() == 1 ? "" : "s") +
              ", each with an address.",
          std::move(ev)};
}

Outcome CheckSpfRecord(const Env& env, std::string_view domain, std::stop_token) {
  auto r = records::CheckSpf(env.resolver, domain);
  if (!r) return NoAnswer(kWarn, "The SPF record", r.error());
  wire::Map ev{{"records", Texts(r->records)},
               {"lookup_count", Number(r->lookups)},
               {"lookup_limit", Number(records::kSpfLookupLimit)},
               {"void_lookups", Texts(r->voidLookups)},
               {"void_lookup_limit", Number(records::kSpfVoidLookupLimit)},
               {"all", Text(r->all)},
               {"errors", Texts(r->errors)},
               {"warnings", Texts(r->warnings)}};
  if (!r->Found()) {
    return {kFail, "No SPF record: receivers cannot tell which hosts may send mail for the domain.",
            std::move(ev)};
  }
  if (!r->Valid())
    return {kFail, "The SPF record is invalid: " + r->errors[0] + ".", std::move(ev)};
  if (r->all == "+all")
    return {kFail, "The SPF record ends in +all, which lets any host send mail for the domain.",
            std::move(ev)};
  if (r->all == "?all")
    return {kWarn, "The SPF record ends in ?all, which tells receivers nothing.", std::move(ev)};
  if (!r->warnings.empty())
    return {kWarn, "The SPF record is valid, but " + r->warnings[0] + ".", std::move(ev)};
  return {kPass,
          "One valid SPF record ending in " +
              (r->all.empty() ? std::string("a redirect") : r->all) + ", with " +
              std::to_string(r->lookups) + " of 10 DNS lookups.",
          std::move(ev)};
}

Outcome CheckMxReverseDns(const Env& env, std::string_view domain, std::stop_token stop) {
  auto mx = MxHosts(env, domain);
  if (!mx) return NoAnswer(kWarn, "The MX records", mx.error());
  if (mx->hosts.empty()) {
    return {kSkip, "The domain has no mail hosts to look up.", {{"null_mx", Bool(mx->nullMx)}}};
  }
  wire::List list;
  std::vector<std::string> missing, unconfirmed, unknown;
  for (const auto& h : mx->hosts) {
    for (const std::string& addr : h.addresses) {
      if (stop.stop_requested()) return Stopped();
      const std::string rev = ReverseName(addr);
      wire::Map m{{"host", Text(h.host)}, {"address", Text(addr)}, {"reverse_name", Text(rev)}};
      std::vector<std::string> ptrs;
      auto ans = env.resolver.Query(rev, "PTR");
      if (!ans) {
        m["error"] = Text(ans.error().message);
        unknown.push_back(addr + " (" + ans.error().message + ")");
      } else if (!ans->Ok() && !ans->NxDomain()) {
        m["error"] = Text(ans->rcodeText);
        unknown.push_back(addr + " (answered " + ans->rcodeText + ")");
      } else {
        for (const auto& r : ans->OfType("PTR")) ptrs.push_back(r.Text());
      }
      bool confirmed = false;
      for (const std::string& p : ptrs) {
        if (auto back = HostAddresses(env, p))
          confirmed = confirmed || ContainsAddress(*back, addr);
      }
      m["ptr"] = Texts(ptrs);
      m["forward_confirmed"] = Bool(confirmed);
      const bool looked = !m.contains("error");  // a failed lookup says nothing about the PTR
      if (looked && ptrs.empty()) {
        missing.push_back(addr);
      } else if (looked && !confirmed) {
        unconfirmed.push_back(addr);
      }
      list.push_back(MapValue(std::move(m)));
    }
  }
  wire::Map ev{{"addresses", wire::Value::Of(std::move(list))}};
  if (ev["addresses"].asList().empty()) {
    return {kSkip, "The mail hosts have no addresses to look up.", std::move(ev)};
  }
  if (!missing.empty()) {
    return {kFail,
            "Mail host address " + missing[0] +
                " has no PTR record; many receivers refuse mail from such hosts.",
            std::move(ev)};
  }
  if (!unknown.empty()) {
    return {kWarn, "The PTR record of " + unknown[0] + " could not be looked up.", std::move(ev)};
  }
  if (!unconfirmed.empty()) {
    return {kWarn,
            "The PTR name of " + unconfirmed[0] +
                " does not resolve back to it (no forward-confirmed reverse DNS).",
            std::move(ev)};
  }
  return {kPass, "Every mail host address has a PTR record that resolves back to it.",
          std::move(ev)};
}

}  // namespace service::net::checks
