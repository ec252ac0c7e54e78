#include "service/net/dns/dnssec_chain.h"

#include <algorithm>

namespace service::net::dns {
namespace {

// A name has at most 127 labels, so no walk up or down takes more steps.
constexpr int kMaxZoneDepth = 128;

constexpr int kServfail = 2;

// Record names hold the root as "".
std::string ownerOf(const Record& r) { return r.name.empty() ? "." : r.name; }

std::string parentOf(std::string_view name) {
  if (name == ".") return "";
  const auto dot = name.find('.');
  return dot == std::string_view::npos ? "." : std::string(name.substr(dot + 1));
}

bool within(std::string_view name, std::string_view zone) {
  return zone == "." || name == zone ||
         (name.size() > zone.size() && name.ends_with(zone) &&
          name[name.size() - zone.size() - 1] == '.');
}

int depthOf(std::string_view zone) {
  return zone == "." ? 0 : static_cast<int>(std::count(zone.begin(), zone.end(), '.')) + 1;
}

std::vector<Record> ofTypeAt(const std::vector<Record>& records, std::string_view type,
                             std::string_view name) {
  std::vector<Record> out;
  for (const Record& r : records) {
    if (r.type == type && ownerOf(r) == name) out.push_back(r);
  }
  return out;
}

std::string tagsText(const std::vector<std::uint16_t>& tags) {
  std::string out;
  for (const auto t : tags) out += (out.empty() ? "" : ", ") + std::to_string(t);
  return out.empty() ? "none" : out;
}

std::vector<std::uint16_t> tagsOf(const std::vector<Record>& records) {
  std::vector<std::uint16_t> out;
  for (const Record& r : records) out.push_back(KeyTag(r));
  return out;
}

}  // namespace

Validator::Validator(const Resolver& resolver, std::vector<Record> anchors, std::time_t now)
    : resolver_(resolver), anchors_(std::move(anchors)), now_(now) {}

wire::Expected<Validator::Fetched> Validator::fetch(std::string_view name,
                                                    std::string_view type) const {
  auto first = resolver_.Query(name, type, {.dnssec = true});
  if (!first) return std::unexpected(first.error());
  Fetched f{std::move(*first)};
  if (f.answer.rcode == kServfail) {
    auto again = resolver_.Query(name, type, {.dnssec = true, .checkingDisabled = true});
    if (!again) return std::unexpected(again.error());
    f.answer = std::move(*again);
    f.servfail = true;
  }
  return f;
}

wire::Expected<ZoneCut> Validator::FindZone(std::string_view name) const {
  ZoneCut cut;
  cut.name = std::string(name);
  std::string at(name);
  for (int i = 0; i < kMaxZoneDepth; ++i) {
    auto f = fetch(at, "SOA");
    if (!f) return std::unexpected(f.error());
    const Answer& a = f->answer;
    if (!a.Ok() && !a.NxDomain()) {
      return wire::Fail(wire::ErrorKind::kStatus, "DNS query " + at + " SOA: " + a.rcodeText);
    }
    if (i == 0) {
      cut.rcode = a.rcodeText;
      cut.cnames = ofTypeAt(a.answer, "CNAME", at);
      if (!cut.cnames.empty() && !cut.cnames[0].data.empty()) cut.alias = cut.cnames[0].data[0];
    }
    if (!ofTypeAt(a.answer, "SOA", at).empty()) {
      cut.zone = at;
      return cut;
    }
    // A negative answer carries the SOA of the zone it comes from.
    std::string next;
    for (const Record& r : a.authority) {
      const std::string owner = ownerOf(r);
      if (r.type == "SOA" && owner != at && within(at, owner)) next = owner;
    }
    if (next.empty()) {
      if (at == ".") break;
      next = parentOf(at);
    }
    at = next;
  }
  return wire::Fail(wire::ErrorKind::kStatus,
                    "no zone holds " + std::string(name) + ": no SOA was found up to the root");
}

std::string Validator::parentZone(std::string_view zone, const Answer& ds,
                                  std::string_view anchor) const {
  const auto fits = [&](const std::string& p) {
    return !p.empty() && p != zone && within(zone, p) && within(p, anchor);
  };
  // The signer of the DS set, or of the denial, is the parent zone.
  for (const auto* section : {&ds.answer, &ds.authority}) {
    for (const Record& r : *section) {
      if (r.type == "RRSIG" && r.data.size() > 7) {
        const std::string signer = r.data[7].empty() ? "." : r.data[7];
        if (fits(signer)) return signer;
      }
      if (r.type == "SOA" && fits(ownerOf(r))) return ownerOf(r);
    }
  }
  if (auto cut = FindZone(parentOf(zone)); cut && fits(cut->zone)) return cut->zone;
  return std::string(anchor);
}

namespace {

std::string closestAnchor(std::string_view zone, const std::vector<Record>& anchors) {
  std::string anchor;
  for (const Record& a : anchors) {
    const std::string owner = ownerOf(a);
    if (within(zone, owner) && (anchor.empty() || depthOf(owner) > depthOf(anchor))) {
      anchor = owner;
    }
  }
  return anchor;
}

void failStep(ChainStep& s, Security security, std::string problem) {
  s.security = security;
  s.problem = std::move(problem);
}

// The DS set of `s` at its parent, or the proof there is none, under the
// parent's keys.
void judgeDs(ChainStep& s, const Answer& a, const std::vector<Record>& parentKeys,
             std::time_t now) {
  s.ds = ofTypeAt(a.answer, "DS", s.zone);
  if (!s.ds.empty()) {
    s.dsCheck = VerifyRRset(s.zone, "DS", s.ds, a.answer, parentKeys, now);
    if (s.dsCheck.security != Security::kSecure) {
      failStep(s, Security::kBogus,
               "The DS set for " + s.zone + " at " + s.parent +
                   " does not validate: " + s.dsCheck.reason + ".");
    }
  } else {
    s.dsCheck = VerifyDenial(s.zone, "DS", a, parentKeys, now);
    if (s.dsCheck.security == Security::kSecure) {
      failStep(s, Security::kInsecure,
               s.parent + " proves it holds no DS record for " + s.zone + ", so validators treat " +
                   s.zone + " as unsigned.");
    } else {
      failStep(s, Security::kBogus,
               s.parent + " is signed, but does not prove that " + s.zone +
                   " has no DS record: " + s.dsCheck.reason + ".");
    }
  }
}

// Whether the DS set (or, for the anchor's zone, the trust anchor) names
// one of the zone's keys.
void judgeNamedKeys(ChainStep& s, const std::vector<Record>& named) {
  if (s.anchored) {
    // The trust anchor is the validator's own setting: when it does not
    // hold, nothing below can be judged, but no zone is to blame.
    if (s.dnskeys.empty()) {
      failStep(s, Security::kIndeterminate,
               "The trust anchor's zone " + s.zone + " has no DNSKEY records here.");
    } else if (named.empty()) {
      failStep(s, Security::kIndeterminate,
               "None of the DNSKEYs of " + s.zone + " (key tags " + tagsText(s.keyTags) +
                   ") is the configured trust anchor (key tags " + tagsText(tagsOf(s.ds)) +
                   "), which may be out of date.");
    }
  } else if (s.dnskeys.empty()) {
    failStep(s, Security::kBogus,
             s.parent + " publishes a DS record for " + s.zone + ", but " + s.zone +
                 " has no DNSKEY records. Sign the zone with the key the DS "
                 "names, or remove the DS.");
  } else if (named.empty()) {
    failStep(s, Security::kBogus,
             "The DS records for " + s.zone + " at " + s.parent + " (key tags " +
                 tagsText(tagsOf(s.ds)) + ") match none of the zone's keys (key tags " +
                 tagsText(s.keyTags) + "). Publish the DS of a current key, or remove the DS.");
  }
}

// The DNSKEY set of a step whose DS (or anchor) held, against the keys
// that name it: usable algorithms, a named key, a valid signature by it.
void judgeKeys(ChainStep& s, const std::vector<Record>& sigs, std::time_t now) {
  if (!s.anchored && !s.ds.empty() && std::none_of(s.ds.begin(), s.ds.end(), UsableDs)) {
    failStep(s, Security::kInsecure,
             "The DS records for " + s.zone + " at " + s.parent + " (key tags " +
                 tagsText(tagsOf(s.ds)) +
                 ") use only algorithms or digest types this validator "
                 "does not implement, so the zone counts as unsigned.");
    return;
  }
  const std::vector<Record> named = KeysNamedBy(s.ds, s.dnskeys);
  s.namedKeyTags = tagsOf(named);
  judgeNamedKeys(s, named);
  if (s.security != Security::kSecure) return;
  const std::string rcode = s.keyCheck.rcode;
  const bool servfail = s.keyCheck.resolverServfail;
  s.keyCheck = VerifyRRset(s.zone, "DNSKEY", s.dnskeys, sigs, named, now);
  s.keyCheck.rcode = rcode;
  s.keyCheck.resolverServfail = servfail;
  if (s.keyCheck.security != Security::kSecure) {
    failStep(s, s.anchored ? Security::kIndeterminate : Security::kBogus,
             "The DNSKEY set of " + s.zone + " does not validate with the key " +
                 (s.anchored ? "the configured trust anchor" : "its DS at " + s.parent) +
                 " names: " + s.keyCheck.reason + ".");
  }
}

}  // namespace

bool Validator::fetchKeys(ChainStep& step, std::vector<Record>& sigs, Chain& c) const {
  auto f = fetch(step.zone, "DNSKEY");
  if (!f) {
    c.error = f.error();
    step.security = c.security = Security::kIndeterminate;
    step.problem = c.problem =
        "The DNSKEY records of " + step.zone + " could not be looked up: " + f.error().message;
    return false;
  }
  step.dnskeys = ofTypeAt(f->answer.answer, "DNSKEY", step.zone);
  step.keyTags = tagsOf(step.dnskeys);
  step.keyCheck.rcode = f->answer.rcodeText;
  step.keyCheck.resolverServfail = f->servfail;
  sigs = ofTypeAt(f->answer.answer, "RRSIG", step.zone);
  if (step.zone == c.zone) {
    c.keys = step.dnskeys;
    c.rrsigs = sigs;
  }
  return true;
}

void Validator::fetchOwnKeys(Chain& c) const {
  ChainStep own;
  own.zone = c.zone;
  std::vector<Record> sigs;
  const auto error = c.error;
  const auto problem = c.problem;
  const auto security = c.security;
  fetchKeys(own, sigs, c);
  c.error = error;
  c.problem = problem;
  c.security = security;
}

Chain Validator::finish(Chain& c) const {
  if (!c.keys.empty()) {
    c.selfCheck = VerifyRRset(c.zone, "DNSKEY", c.keys, c.rrsigs, c.keys, now_);
  }
  return c;
}

bool Validator::pathFromAnchor(Chain& c, std::vector<std::string>& zones,
                               std::vector<std::optional<Fetched>>& dsAnswers) const {
  zones = {c.zone};
  dsAnswers = {std::nullopt};
  while (zones.back() != c.anchor && static_cast<int>(zones.size()) < kMaxZoneDepth) {
    const std::string at = zones.back();
    auto f = fetch(at, "DS");
    if (!f) {
      c.error = f.error();
      c.security = Security::kIndeterminate;
      c.problem = "The DS records of " + at + " could not be looked up: " + f.error().message;
      return false;
    }
    zones.push_back(parentZone(at, f->answer, c.anchor));
    dsAnswers.back() = std::move(*f);
    dsAnswers.emplace_back(std::nullopt);
  }
  std::reverse(zones.begin(), zones.end());
  std::reverse(dsAnswers.begin(), dsAnswers.end());
  return true;
}

Chain Validator::ValidateZone(std::string_view zone) const {
  Chain c;
  c.zone = std::string(zone);
  c.anchor = closestAnchor(zone, anchors_);
  bool zoneKeysRead = false;
  // On a failed lookup the chain stops there, indeterminate.
  const auto keysInto = [&](ChainStep& step, std::vector<Record>& sigs) {
    const bool read = fetchKeys(step, sigs, c);
    zoneKeysRead = zoneKeysRead || (read && step.zone == c.zone);
    return read;
  };

  if (c.anchor.empty()) {
    c.problem = "No configured trust anchor covers " + c.zone +
                ", so its chain of trust cannot be followed.";
    // When the walk stops above the zone, the zone's own keys are still
    // read, for the caller to judge its signing.
    fetchOwnKeys(c);
    c.security = Security::kIndeterminate;
    return finish(c);
  }

  // Up from the zone to the anchor's zone, by the signers of the DS sets.
  std::vector<std::string> zones;
  std::vector<std::optional<Fetched>> dsAnswers;
  if (!pathFromAnchor(c, zones, dsAnswers)) {
    fetchOwnKeys(c);
    return finish(c);
  }

  for (std::size_t i = 0; i < zones.size(); ++i) {
    ChainStep s;
    s.zone = zones[i];
    s.security = Security::kSecure;
    std::vector<Record> sigs;  // over the DNSKEY set
    if (i == 0) {
      s.anchored = true;
      s.ds = ofTypeAt(anchors_, "DS", s.zone);
      for (const Record& k : ofTypeAt(anchors_, "DNSKEY", s.zone)) s.ds.push_back(k);
    } else {
      s.parent = zones[i - 1];
      judgeDs(s, dsAnswers[i]->answer, c.steps.back().dnskeys, now_);
      s.dsCheck.rcode = dsAnswers[i]->answer.rcodeText;
      s.dsCheck.resolverServfail = dsAnswers[i]->servfail;
    }
    if (s.security == Security::kSecure && !keysInto(s, sigs)) {
      c.steps.push_back(std::move(s));
      return finish(c);
    }
    if (s.security == Security::kSecure) judgeKeys(s, sigs, now_);
    const Security security = s.security;
    const std::string problem = s.problem;
    c.steps.push_back(std::move(s));
    if (security != Security::kSecure) {
      c.security = security;
      c.problem = problem;
      if (!zoneKeysRead) fetchOwnKeys(c);
      return finish(c);
    }
  }
  c.security = Security::kSecure;
  return finish(c);
}

RRsetCheck Validator::CheckRRset(std::string_view name, std::string_view type,
                                 const Chain& chain) const {
  auto f = fetch(name, type);
  RRsetCheck r;
  r.name = std::string(name);
  r.type = std::string(type);
  if (!f) {
    r.reason = "it could not be looked up: " + f.error().message;
    r.problem = r.type + " at " + r.name + ": " + r.reason;
    return r;
  }
  const Answer& a = f->answer;
  if (!a.Ok() && !a.NxDomain()) {
    r.rcode = a.rcodeText;
    r.resolverServfail = f->servfail;
    r.reason = "the resolver answers " + a.rcodeText + " even with checking disabled";
    r.problem = r.type + " at " + r.name + ": " + r.reason;
    return r;
  }
  std::string t(type);
  std::vector<Record> rrset = ofTypeAt(a.answer, t, name);
  if (rrset.empty() && t != "CNAME") {
    rrset = ofTypeAt(a.answer, "CNAME", name);
    if (!rrset.empty()) t = "CNAME";  // an alias is judged by its own record
  }
  r = rrset.empty() ? VerifyDenial(name, t, a, chain.keys, now_)
                    : VerifyRRset(name, t, rrset, a.answer, chain.keys, now_);
  r.rcode = a.rcodeText;
  r.resolverServfail = f->servfail;
  r.authenticated = !f->servfail && a.authenticated;
  if (chain.security != Security::kSecure) {
    r.security = chain.security;
    if (chain.keys.empty()) {  // nothing here is signed, so no signature is wrong
      r.problem.clear();
      r.reason.clear();
    }
  }
  return r;
}

}  // namespace service::net::dns
