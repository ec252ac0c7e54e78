#include <ctime>
#include <utility>

#include "service/net/checks/check_fns.h"
#include "service/net/dns/dnssec_chain.h"
#include "service/net/dns/dnssec_json.h"
#include "service/net/reply.h"

namespace service::net::checks {
namespace {

using dns::Security;

// "SOA at x.test, A at www.x.test".
std::string names(const std::vector<const dns::RRsetCheck*>& rrsets, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < rrsets.size(); ++i) {
    out += (out.empty() ? "" : ", ") + rrsets[i]->type + " at " + rrsets[i]->name;
  }
  return out;
}

// How the explanation starts when the name is not the zone's apex.
std::string where(std::string_view domain, const dns::ZoneCut& cut) {
  if (!cut.alias.empty()) {
    return std::string(domain) + " is an alias (CNAME for " + cut.alias + ") in the zone " +
           cut.zone + ", so it is judged by that zone and its own CNAME record. ";
  }
  if (cut.zone != domain) return std::string(domain) + " is in the zone " + cut.zone + ". ";
  return "";
}

// The verdict on a zone that validators treat as unsigned, or whose chain
// could not be followed.
Outcome unsignedVerdict(const dns::Chain& chain, const std::string& prefix, wire::Map ev) {
  if (chain.error) {
    return {kWarn, prefix + "The chain of trust could not be followed: " + chain.problem,
            std::move(ev)};
  }
  if (chain.keys.empty()) {
    return {kWarn,
            prefix + "The zone " + chain.zone + " is not signed: it publishes no DNSKEY records.",
            std::move(ev)};
  }
  if (chain.selfCheck.security != Security::kSecure) {
    const std::string why = chain.selfCheck.signatures.empty() ? "no RRSIG covers the DNSKEY set"
                                                               : chain.selfCheck.reason;
    return {kFail, prefix + "The DNSKEY set of " + chain.zone + " does not validate: " + why + ".",
            std::move(ev)};
  }
  const bool insecureHere = !chain.steps.empty() && chain.steps.back().zone == chain.zone &&
                            chain.security == Security::kInsecure;
  if (insecureHere && !chain.steps.back().ds.empty()) {
    return {kWarn,
            prefix + "The zone " + chain.zone +
                " is signed, but no validator can use its DS: " + chain.problem +
                " Publish the DS of a key with an algorithm in current use (8, 13 or 15) and a "
                "SHA-256 digest.",
            std::move(ev)};
  }
  if (insecureHere) {
    const std::string& parent = chain.steps.back().parent;
    return {kWarn,
            prefix + "The zone " + chain.zone +
                " is signed, but the parent has no DS record for it, so no resolver can validate "
                "it (" +
                parent + " proves it holds none). Publish the DS of the zone's key at " + parent +
                ".",
            std::move(ev)};
  }
  return {kWarn,
          prefix + "The zone " + chain.zone +
              " is signed, but its chain of trust could not be followed: " + chain.problem,
          std::move(ev)};
}

// The verdict on a name that does not exist: in a signed zone the NSEC or
// NSEC3 proof decides.
Outcome nxdomainVerdict(const dns::Validator& validator, std::string_view domain,
                        const dns::ZoneCut& cut, const dns::Chain& chain, wire::Map ev) {
  // A validated proof is a securely proven negative answer, as a
  // validating resolver gives it.
  const dns::RRsetCheck denial = validator.CheckRRset(domain, "A", chain);
  ev["rrsets"] = wire::Value::Of(wire::List{dns::RRsetCheckJson(denial)});
  const std::string missing = "The domain does not exist (NXDOMAIN) in the zone " + cut.zone;
  if (chain.security == Security::kSecure && denial.security == Security::kSecure) {
    return {kPass,
            missing + ", and the zone proves it: its " +
                (denial.proof.empty() ? std::string("NSEC") : denial.proof[0].type) +
                " records deny the name and validate from the trust anchor (" + chain.anchor +
                "), a securely proven negative answer.",
            std::move(ev)};
  }
  if (chain.security == Security::kSecure) {
    return {kFail, missing + ", and the proof does not validate: " + denial.problem + ".",
            std::move(ev)};
  }
  return {kFail, missing + ".", std::move(ev)};
}

// Every RRset the other checks read, each on its own (RFC 4035 5.3).
std::vector<std::pair<std::string, std::string>> wantedRRsets(std::string_view domain,
                                                              const dns::ZoneCut& cut) {
  std::vector<std::pair<std::string, std::string>> wanted{{cut.zone, "SOA"}, {cut.zone, "NS"}};
  if (!cut.alias.empty()) {
    wanted.emplace_back(domain, "CNAME");
  } else {
    for (const char* type : {"A", "AAAA", "MX", "TXT"}) wanted.emplace_back(domain, type);
  }
  return wanted;
}

// The verdict on a zone that exists, from its chain and the RRsets judged
// under it.
Outcome rrsetsVerdict(const dns::Chain& chain, const std::vector<dns::RRsetCheck>& rrsets,
                      std::string_view domain, const dns::ZoneCut& cut, wire::Map ev) {
  wire::List list;
  std::vector<const dns::RRsetCheck*> bad, unknown, servfail;
  bool authenticated = false;
  for (const dns::RRsetCheck& r : rrsets) {
    list.push_back(dns::RRsetCheckJson(r));
    authenticated = authenticated || r.authenticated;
    if (r.resolverServfail) servfail.push_back(&r);
    if (r.security == Security::kBogus || (chain.security == Security::kSecure &&
                                           !r.problem.empty() && r.security != Security::kSecure)) {
      (r.security == Security::kBogus ? bad : unknown).push_back(&r);
    }
  }
  ev["rrsets"] = wire::Value::Of(std::move(list));
  ev["authenticated"] = Bool(authenticated);
  const std::string prefix = where(domain, cut);

  if (chain.security == Security::kBogus) {
    return {kFail,
            prefix + chain.problem + " Validating resolvers answer SERVFAIL for every name in " +
                cut.zone + ".",
            std::move(ev)};
  }
  if (chain.security != Security::kSecure) return unsignedVerdict(chain, prefix, std::move(ev));
  // The answer's security is the worst of what was read, not the chain's
  // alone: a secure chain over expired signatures is bogus data.
  if (!bad.empty()) ev["security"] = Text(dns::SecurityWord(Security::kBogus));
  if (bad.empty() && !unknown.empty()) {
    ev["security"] = Text(dns::SecurityWord(Security::kIndeterminate));
  }
  if (!bad.empty()) {
    return {kFail,
            prefix + std::to_string(bad.size()) + " of the " + std::to_string(rrsets.size()) +
                " RRsets checked " + (bad.size() == 1 ? "does" : "do") +
                " not validate, so validating resolvers answer SERVFAIL for " +
                (bad.size() == 1 ? "it: " : "them: ") + bad[0]->problem +
                (bad.size() > 1 ? "; also " + names(bad, 1) : "") + ". Sign the zone again.",
            std::move(ev)};
  }
  if (!unknown.empty()) {
    return {kWarn, prefix + "Not every RRset could be judged: " + unknown[0]->problem + ".",
            std::move(ev)};
  }
  if (!servfail.empty()) {
    return {kWarn,
            prefix + "The signatures validate here, but the resolver answers SERVFAIL for " +
                names(servfail, 0) + ".",
            std::move(ev)};
  }
  return {kPass,
          prefix + "The zone " + cut.zone +
              " is signed, its chain of trust from the trust anchor (" + chain.anchor +
              ") holds, and the " + std::to_string(rrsets.size()) + " RRsets checked validate" +
              (authenticated
                   ? "; the resolver validated it too."
                   : "; the resolver used does not validate, so only this check confirmed it."),
          std::move(ev)};
}

}  // namespace

Outcome CheckDnssec(const Env& env, std::string_view domain, std::stop_token stop) {
  auto anchors = TrustAnchors(env);
  if (!anchors) {
    return {kWarn,
            "No DNSSEC trust anchor could be read, so no chain of trust can be followed: " +
                anchors.error().message,
            {{"error", Text(anchors.error().message)}}};
  }
  const dns::Validator validator(env.resolver, std::move(*anchors), std::time(nullptr));
  auto cut = validator.FindZone(domain);
  if (!cut) {
    if (cut.error().kind == wire::ErrorKind::kStatus) {
      return {kFail,
              "The zone of the domain could not be looked up: " + cut.error().message +
                  ". A validating resolver answers so when signatures do not validate.",
              {{"error", Text(cut.error().message)}}};
    }
    return NoAnswer(kWarn, "The zone of the domain", cut.error());
  }
  wire::Map ev{{"name", Text(domain)}, {"zone", Text(cut->zone)}};
  if (!cut->alias.empty()) ev["alias"] = Text(cut->alias);
  if (stop.stop_requested()) return Stopped();
  const dns::Chain chain = validator.ValidateZone(cut->zone);
  ev["chain"] = dns::ChainJson(chain);
  ev["security"] = Text(dns::SecurityWord(chain.security));
  if (cut->rcode == "NXDOMAIN") {
    return nxdomainVerdict(validator, domain, *cut, chain, std::move(ev));
  }
  std::vector<dns::RRsetCheck> rrsets;
  for (const auto& [name, type] : wantedRRsets(domain, *cut)) {
    if (stop.stop_requested()) return Stopped();
    rrsets.push_back(validator.CheckRRset(name, type, chain));
  }
  return rrsetsVerdict(chain, rrsets, domain, *cut, std::move(ev));
}

}  // namespace service::net::checks
