#pragma once

// DNSSEC validation on ldns, for the audit checks and the DNSSEC tool.
//
// It follows RFC 4035 5: every RRset is judged on its own against the DNSKEY
// set of its zone; a zone's DNSKEY set against the DS set its parent
// publishes, which is itself an RRset of the parent; and so on up to a
// configured trust anchor (the root's by default). An RRset that does not
// exist is judged by its NSEC or NSEC3 proof. Every step keeps what it saw
// (the DS, DNSKEY and RRSIG facts, and the failing step in words an operator
// can act on), so a caller can show exactly what was judged.
//
// - This header: the facts and the pure verifications (no network).
// - dnssec_chain.h: `Validator`, which asks a Resolver for the data and walks
//   the chain of trust from the trust anchor down to a zone.
// - dnssec_json.h: the facts as JSON, for evidence and tool replies.
//
// Records are the Resolver's (`Record::presentation` is what is verified).

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "wire/error.h"

namespace service::net::dns {

// How far data is trusted (RFC 4033 5): secure (a chain of valid signatures
// from a trust anchor), insecure (provably unsigned), bogus (it should
// validate and does not: validating resolvers answer SERVFAIL), or
// indeterminate (no trust anchor covers it, or a lookup failed).
enum class Security { kSecure, kInsecure, kBogus, kIndeterminate };

// "secure", "insecure", "bogus", "indeterminate".
std::string_view SecurityWord(Security s);

// Why a signature did not verify.
enum class SignatureFault { kNone, kExpired, kNotYetValid, kNoKey, kBadSignature, kOther };

// One RRSIG judged against a key set.
struct SignatureCheck {
  std::uint16_t keyTag = 0;
  int algorithm = 0;
  std::string signer;      // the signing zone, "." for the root
  std::string inception;   // "2025-11-01 00:00:00 UTC"
  std::string expiration;  // likewise
  SignatureFault fault = SignatureFault::kNone;
  std::string result;  // "valid", or ldns's words for the fault
};

// One RRset, or the proof that it does not exist, judged against the keys of
// its zone.
struct RRsetCheck {
  std::string name;  // "." for the root
  std::string type;
  std::string rcode;            // of the answer looked at
  std::vector<Record> records;  // the RRset; empty when it does not exist
  std::vector<SignatureCheck> signatures;
  bool denial = false;            // it does not exist, and `proof` was judged
  std::vector<Record> proof;      // the NSEC or NSEC3 records of the answer
  bool resolverServfail = false;  // the resolver answered SERVFAIL until asked with CD
  bool authenticated = false;     // the resolver set AD on its answer
  Security security = Security::kIndeterminate;
  // Why it is not secure, naming the RRset: "SOA at x.test: its RRSIG (key
  // 4711 of x.test) expired on ..."; empty when secure. `reason` is the same
  // without the RRset's name.
  std::string problem;
  std::string reason;
};

// Verifies `rrset` (records of one owner and type) with those of `rrsigs`
// that cover `type` at `name`, against `keys` (DNSKEY records) at time `now`:
// secure when one RRSIG verifies (RFC 4035 5.3.3), bogus otherwise, with the
// fault of the first RRSIG in `problem`. Wildcard expansions verify as
// signed. Any thread.
RRsetCheck VerifyRRset(std::string_view name, std::string_view type,
                       const std::vector<Record>& rrset, const std::vector<Record>& rrsigs,
                       const std::vector<Record>& keys, std::time_t now);

// Judges a negative answer (NXDOMAIN, or no record of `type` at `name`) by
// the NSEC or NSEC3 records of its authority section: each must verify
// against `keys` and together they must deny `name`/`type` (RFC 4035 5.4,
// RFC 5155 8). Secure when they do; bogus when the proof is missing, does not
// verify or does not deny. Any thread.
RRsetCheck VerifyDenial(std::string_view name, std::string_view type, const Answer& answer,
                        const std::vector<Record>& keys, std::time_t now);

// The DNSKEY records of `dnskeys` that a DS record of `ds` is the digest of
// (key tag, algorithm and digest all match), or that equal a DNSKEY of `ds`
// (a trust anchor may be given either way). Any thread.
std::vector<Record> KeysNamedBy(const std::vector<Record>& ds, const std::vector<Record>& dnskeys);

// Whether this validator can use a DS record: its key algorithm and its
// digest type are both ones it implements. A DS set of which it can use none
// leaves the zone insecure, not bogus (RFC 4035 5.2). Any thread.
bool UsableDs(const Record& ds);

// The key tag of a DNSKEY record (RFC 4034 B), or of the key a DS names.
std::uint16_t KeyTag(const Record& record);

// Where the trust anchor is read from when none is given: the root's DS
// records as Debian's dns-root-data ships them.
inline constexpr const char* kDefaultTrustAnchorFile = "/usr/share/dns/root.ds";

// The DS and DNSKEY records of a trust anchor file (zone-file lines; other
// records are skipped). Fails when the file cannot be read or holds none.
wire::Expected<std::vector<Record>> ReadTrustAnchors(const std::string& path);

}  // namespace service::net::dns
