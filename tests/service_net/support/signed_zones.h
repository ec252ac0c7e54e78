#pragma once

#include <map>
#include <string>
#include <vector>

namespace testnet {

// How the fixture signs a zone. Times are "YYYYMMDDHHMMSS" (UTC); empty
// means from a day ago for 30 days.
struct Signing {
  bool withDs = true;         // the parent publishes a DS for the zone
  bool dsOfOtherKey = false;  // the DS is the digest of a key the zone does not have
  int dsAlgorithm = 0;        // when set, the DS names this key algorithm instead of the key's own
  std::string inception{}, expiration{};        // of the RRSIGs over all but the DNSKEY set
  std::string keyInception{}, keyExpiration{};  // of the RRSIG over the DNSKEY set
  bool foreignKeySignature = false;             // the DNSKEY set is signed by an unrelated key
  bool nsec3 = false;  // NSEC3 (SHA-1, no salt, no extra iterations) instead of NSEC
};

struct ZoneToSign {
  std::string apex;                  // "x.test"
  std::vector<std::string> records;  // zone-file lines, its SOA among them
  Signing signing{};
};

// Signed fixture zones under the parent "test.", which the fixture's trust
// anchor key signs and which holds the (signed) DS of every zone that asks
// for one. Each zone is signed with a fresh key and gets NSEC (or NSEC3) records;
// records outside a zone's apex pass through unsigned.
struct SignedTree {
  std::vector<std::string> parent;                        // "test.": SOA, DNSKEY, DS, NSEC, RRSIG
  std::map<std::string, std::vector<std::string>> zones;  // by apex

  std::vector<std::string> All() const;  // the parent, then every zone
};
SignedTree SignZones(const std::vector<ZoneToSign>& zones);

// The fixtures' trust anchor: the DS record of the "test." key (one key for
// the whole run), as zone-file lines.
std::vector<std::string> TrustAnchor();

}  // namespace testnet
