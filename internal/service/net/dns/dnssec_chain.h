#pragma once

// The chain of trust of a zone, walked through a Resolver (see dnssec.h).
//
//   dns::Validator v(resolver, anchors, std::time(nullptr));
//   auto cut = v.FindZone("www.example.com");      // zone "example.com"
//   dns::Chain chain = v.ValidateZone(cut->zone);  // ".", "com", "example.com"
//   dns::RRsetCheck a = v.CheckRRset("www.example.com", "A", chain);
//
// Every query asks with DO set; an answer of SERVFAIL (what a validating
// resolver gives for data that does not validate) is asked again with CD set,
// so the data can be judged here and the failing step named.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/dnssec.h"
#include "service/net/dns/resolver.h"
#include "wire/error.h"

namespace service::net::dns {

// Where a name sits: the apex of the zone that holds it.
struct ZoneCut {
  std::string name;
  std::string zone;            // the zone's apex ("." for the root)
  std::string rcode;           // of the name's own SOA query: NXDOMAIN when it does not exist
  std::string alias;           // the CNAME target when the name is an alias, else empty
  std::vector<Record> cnames;  // the name's CNAME record, when it is an alias
};

// One zone on the way down from the trust anchor.
struct ChainStep {
  std::string zone;
  std::string parent;      // the zone whose keys sign its DS set; empty for the anchor's zone
  bool anchored = false;   // its keys are named by the configured trust anchor, not by a DS
  std::vector<Record> ds;  // the DS set (for the anchor's zone: the trust anchor records)
  RRsetCheck dsCheck;      // the DS set, or the proof there is none, under the parent's keys
  std::vector<Record> dnskeys;
  std::vector<std::uint16_t> keyTags;       // of every DNSKEY
  std::vector<std::uint16_t> namedKeyTags;  // of the DNSKEYs a DS or the anchor names
  RRsetCheck keyCheck;                      // the DNSKEY set under the keys its DS names
  Security security = Security::kIndeterminate;
  std::string problem;  // what fails here, in an operator's words; empty when secure
};

struct Chain {
  std::string zone;
  std::string anchor;            // the trust anchor's zone; empty when no anchor covers `zone`
  std::vector<ChainStep> steps;  // from the anchor's zone down to `zone`, as far as walked
  Security security = Security::kIndeterminate;
  std::string problem;               // the first step that is not secure, in an operator's words
  std::vector<Record> keys;          // the zone's DNSKEY set as published (trusted when secure)
  std::vector<Record> rrsigs;        // the RRSIGs that came with it
  RRsetCheck selfCheck;              // the DNSKEY set under its own keys (meaningful with keys)
  std::optional<wire::Error> error;  // a lookup that got no answer stopped the walk
};

// Validates through one resolver at one point in time. Holds a reference
// to `resolver`, which must outlive it; the methods are const and any thread
// may call them.
class Validator {
 public:
  // `anchors`: DS or DNSKEY records (ReadTrustAnchors); `now`: the time
  // signatures are judged at.
  Validator(const Resolver& resolver, std::vector<Record> anchors, std::time_t now);

  // The zone that holds `name`: the closest enclosing name with an SOA of its
  // own, found by walking up from `name` (taking the zone an answer's
  // authority section names as a short cut). Fails when a lookup gets no
  // answer (kNoAnswer), or SERVFAIL even with CD (kStatus), or no SOA is
  // found up to the root (kStatus).
  wire::Expected<ZoneCut> FindZone(std::string_view name) const;

  // Walks from the closest trust anchor above `zone` down to it: at each step
  // the DS set (or the proof there is none) against the parent's keys, the
  // DS set against the DNSKEY set, the DNSKEY set against the keys its DS
  // names. Stops at the first step that is not secure; a lookup that got no
  // answer leaves it indeterminate with `error` set.
  Chain ValidateZone(std::string_view zone) const;

  // Looks up `type` at `name` and judges the RRset (or the proof there is
  // none) against the keys of `chain`. A CNAME at `name` is judged in place
  // of the type asked for. The security is capped by the chain's: an RRset
  // of an insecure zone is insecure whatever its signatures say (they are
  // still judged, and `problem` says what is wrong with them).
  RRsetCheck CheckRRset(std::string_view name, std::string_view type, const Chain& chain) const;

 private:
  struct Fetched {
    Answer answer;
    bool servfail = false;  // SERVFAIL until asked with CD
  };
  wire::Expected<Fetched> fetch(std::string_view name, std::string_view type) const;
  // The DNSKEY set of `step.zone` into `step` (keys, tags) and its RRSIGs
  // into `sigs`, and into `chain` when it is the chain's zone; false (with
  // `step` and `chain` indeterminate) when the lookup failed.
  bool fetchKeys(ChainStep& step, std::vector<Record>& sigs, Chain& chain) const;
  // The zone's own keys into `chain`, when the walk stopped above it, for
  // the caller to judge its signing; the chain's verdict stays.
  void fetchOwnKeys(Chain& chain) const;
  // The zone's DNSKEY set under its own keys.
  Chain finish(Chain& chain) const;
  // The zones from the anchor's down to `chain.zone` and the DS answer of
  // each (none for the anchor's); false when a lookup failed.
  bool pathFromAnchor(Chain& chain, std::vector<std::string>& zones,
                      std::vector<std::optional<Fetched>>& dsAnswers) const;
  // The zone that signs the DS answer for `zone`, or its parent zone.
  std::string parentZone(std::string_view zone, const Answer& ds, std::string_view anchor) const;

  const Resolver& resolver_;
  std::vector<Record> anchors_;
  std::time_t now_;
};

}  // namespace service::net::dns
