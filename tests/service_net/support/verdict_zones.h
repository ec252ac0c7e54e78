#pragma once

#include <string>
#include <vector>

#include "signed_zones.h"

namespace testnet {

// Fixture zones with one typical mistake each, for the checks' verdicts.
// Signed (under the signed "test.", see SignedTree):
//   expired.test  — the DNSKEY set's RRSIG is valid, every other RRSIG
//                   expired (valid 2025-11-01 to 2025-12-01).
//   dsother.test  — the DS at the parent is the digest of a key the zone
//                   does not have.
//   wild.test     — www.wild.test, and every other name by "*.wild.test".
//   nsec3.test    — correct, its absent records denied by NSEC3.
// Unsigned:
//   voids.test    — SPF with three a: terms naming names that do not exist.
//   mxalias.test  — the MX host is a CNAME.
//   aliases.test  — www.aliases.test is a CNAME to good.test, another
//                   zone's apex.
//   dmarcorg.test — _dmarc with p=reject; sp=reject, and mail.dmarcorg.test
//                   without a record of its own.
//   dmarcsp.test  — _dmarc with p=reject; sp=none, and shop.dmarcsp.test.
//   caaupper.test — CAA 128 ISSUE "ca.example" (tag in capitals).
//   nullmx.test   — a null MX, and no MTA-STS or TLS-RPT record.
std::vector<ZoneToSign> SignedVerdictZones();
std::vector<std::string> VerdictZones();

// The zones a validating resolver would find bogus: answer SERVFAIL for
// them (DnsResponder::Bogus) to stand in for one.
inline const std::vector<std::string> kBogusZones{"expired.test", "dsother.test"};

}  // namespace testnet
