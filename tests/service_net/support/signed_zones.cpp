#include "signed_zones.h"

#include <ldns/ldns.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace testnet {
namespace {

constexpr const char* kParent = "test";

std::string text(const ldns_rr* rr) {
  char* s = ldns_rr2str(rr);
  std::string out = s ? s : "";
  std::free(s);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

ldns_rr* parse(const std::string& line) {
  ldns_rr* rr = nullptr;
  if (ldns_rr_new_frm_str(&rr, line.c_str(), 300, nullptr, nullptr) != LDNS_STATUS_OK) {
    throw std::invalid_argument("bad fixture record: " + line);
  }
  return rr;
}

std::uint32_t timeOf(const std::string& stamp, std::int64_t fallbackFromNow) {
  if (stamp.empty()) return static_cast<std::uint32_t>(std::time(nullptr) + fallbackFromNow);
  std::tm tm{};
  tm.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(stamp.substr(6, 2));
  tm.tm_hour = std::stoi(stamp.substr(8, 2));
  tm.tm_min = std::stoi(stamp.substr(10, 2));
  tm.tm_sec = std::stoi(stamp.substr(12, 2));
  return static_cast<std::uint32_t>(timegm(&tm));
}

constexpr std::int64_t kDay = 86400;

ldns_key* newKey(const std::string& zone) {
  ldns_key* key = ldns_key_new_frm_algorithm(LDNS_SIGN_ECDSAP256SHA256, 256);
  if (!key) throw std::runtime_error("ldns: cannot make a key");
  ldns_key_set_pubkey_owner(key, ldns_dname_new_frm_str((zone + ".").c_str()));
  ldns_key_set_flags(key, 257);
  ldns_rr* rr = ldns_key2rr(key);
  ldns_key_set_keytag(key, ldns_calc_keytag(rr));
  ldns_rr_free(rr);
  return key;
}

// ldns_key_list_free frees the keys it holds; the callers keep theirs.
void freeListOnly(ldns_key_list* list) {
  ldns_key_list_set_key_count(list, 0);
  ldns_key_list_free(list);
}

bool under(const std::string& name, const std::string& zone) {
  return name == zone || name.ends_with("." + zone);
}

std::string owner(const ldns_rr* rr) {
  char* s = ldns_rdf2str(ldns_rr_owner(rr));
  std::string out = s ? s : "";
  std::free(s);
  if (!out.empty() && out.back() == '.') out.pop_back();
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The zone's records and its DNSKEY record, signed with `key` as `s` says.
std::vector<std::string> sign(const std::string& apex, const std::vector<std::string>& records,
                              ldns_key* key, const Signing& s) {
  ldns_key_set_inception(key, timeOf(s.inception, -kDay));
  ldns_key_set_expiration(key, timeOf(s.expiration, 30 * kDay));
  ldns_rr* keyRr = ldns_key2rr(key);
  ldns_rr_set_ttl(keyRr, 300);

  std::vector<std::string> out, outside;
  ldns_zone* zone = ldns_zone_new();
  for (const std::string& line : records) {
    ldns_rr* rr = parse(line);
    if (!under(owner(rr), apex)) {
      outside.push_back(line);
      ldns_rr_free(rr);
    } else if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_SOA) {
      ldns_zone_set_soa(zone, rr);
    } else {
      ldns_zone_push_rr(zone, rr);
    }
  }
  if (!ldns_zone_soa(zone)) throw std::invalid_argument("fixture zone without SOA: " + apex);
  ldns_zone_push_rr(zone, ldns_rr_clone(keyRr));
  ldns_key_list* keys = ldns_key_list_new();
  ldns_key_list_push_key(keys, key);
  std::uint8_t noSalt = 0;
  ldns_zone* signedZone = s.nsec3 ? ldns_zone_sign_nsec3(zone, keys, LDNS_SHA1, 0, 0, 0, &noSalt)
                                  : ldns_zone_sign(zone, keys);
  if (!signedZone) throw std::runtime_error("ldns: cannot sign " + apex);

  // The DNSKEY set gets an RRSIG of its own making.
  ldns_key* keySigner = s.foreignKeySignature ? newKey(apex) : key;
  ldns_key_set_inception(keySigner, timeOf(s.keyInception, -kDay));
  ldns_key_set_expiration(keySigner, timeOf(s.keyExpiration, 30 * kDay));
  ldns_rr_list* keySet = ldns_rr_list_new();
  ldns_rr_list_push_rr(keySet, keyRr);
  ldns_key_list* signers = ldns_key_list_new();
  ldns_key_list_push_key(signers, keySigner);
  ldns_rr_list* keySigs = ldns_sign_public(keySet, signers);

  out.push_back(text(ldns_zone_soa(signedZone)));
  const ldns_rr_list* rrs = ldns_zone_rrs(signedZone);
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(rrs); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(rrs, i);
    const bool keySig = ldns_rr_get_type(rr) == LDNS_RR_TYPE_RRSIG &&
                        ldns_rdf2rr_type(ldns_rr_rrsig_typecovered(rr)) == LDNS_RR_TYPE_DNSKEY;
    if (!keySig) out.push_back(text(rr));
  }
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(keySigs); ++i) {
    out.push_back(text(ldns_rr_list_rr(keySigs, i)));
  }
  out.insert(out.end(), outside.begin(), outside.end());

  ldns_rr_list_deep_free(keySigs);
  freeListOnly(signers);
  if (keySigner != key) ldns_key_deep_free(keySigner);
  ldns_rr_list_deep_free(keySet);  // frees keyRr
  freeListOnly(keys);
  ldns_zone_deep_free(signedZone);
  ldns_zone_deep_free(zone);
  return out;
}

// The parent's key, one for the whole run: the trust anchor names it.
ldns_key* parentKey() {
  static ldns_key* const kKey = newKey(kParent);
  return kKey;
}

std::string dsOf(ldns_key* key, int algorithm = 0) {
  ldns_rr* rr = ldns_key2rr(key);
  ldns_rr* ds = ldns_key_rr2ds(rr, LDNS_SHA256);
  if (algorithm != 0) {
    ldns_rdf_deep_free(ldns_rr_set_rdf(
        ds, ldns_native2rdf_int8(LDNS_RDF_TYPE_ALG, static_cast<uint8_t>(algorithm)), 1));
  }
  std::string out = text(ds);
  ldns_rr_free(ds);
  ldns_rr_free(rr);
  return out;
}

}  // namespace

std::vector<std::string> SignedTree::All() const {
  std::vector<std::string> all = parent;
  for (const auto& [apex, records] : zones) all.insert(all.end(), records.begin(), records.end());
  return all;
}

SignedTree SignZones(const std::vector<ZoneToSign>& zones) {
  SignedTree tree;
  std::vector<std::string> parent{
      "test. 3600 IN SOA ns.test. hostmaster.test. 1 7200 3600 1209600 3600"};
  for (const ZoneToSign& z : zones) {
    ldns_key* key = newKey(z.apex);
    tree.zones[z.apex] = sign(z.apex, z.records, key, z.signing);
    if (z.signing.withDs) {
      ldns_key* other = z.signing.dsOfOtherKey ? newKey(z.apex) : nullptr;
      parent.push_back(dsOf(other ? other : key, z.signing.dsAlgorithm));
      if (other) ldns_key_deep_free(other);
    }
    ldns_key_deep_free(key);
  }
  tree.parent = sign(kParent, parent, parentKey(), {});
  return tree;
}

std::vector<std::string> TrustAnchor() { return {dsOf(parentKey())}; }

}  // namespace testnet
