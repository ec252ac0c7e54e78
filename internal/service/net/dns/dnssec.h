#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "service/net/dns/resolver.h"

namespace service::net::dns {

// What the DNSKEY set of a zone and the DS records at its parent show.
struct KeySetCheck {
  std::size_t keys = 0;
  std::size_t signatures = 0;   // RRSIGs over the DNSKEY set
  bool signatureValid = false;  // some RRSIG verifies with the set's own keys, now
  std::string signatureError;   // why none did (ldns's words)
  std::size_t dsRecords = 0;
  bool dsMatches = false;  // some DS is the digest of one of the keys
};

// Verifies the DNSKEY records with the RRSIGs of the same answer (signature,
// key tag, validity period as of now) and matches the DS records against the
// keys. Records must come from Resolver answers (their `presentation`).
// Pure computation; any thread.
KeySetCheck VerifyKeySet(const std::vector<Record>& dnskeys, const std::vector<Record>& rrsigs,
                         const std::vector<Record>& ds);

}  // namespace service::net::dns
