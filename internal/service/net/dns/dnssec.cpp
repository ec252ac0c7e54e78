#include "service/net/dns/dnssec.h"

#include <ldns/ldns.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace service::net::dns {
namespace {

void setProblem(RRsetCheck& c, std::string reason) {
  c.problem = c.type + " at " + c.name + ": " + reason;
  c.reason = std::move(reason);
}

struct RrFree {
  void operator()(ldns_rr* rr) const { ldns_rr_free(rr); }
};
struct ListFree {
  void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
using RrPtr = std::unique_ptr<ldns_rr, RrFree>;
using ListPtr = std::unique_ptr<ldns_rr_list, ListFree>;

RrPtr toRr(const Record& r) {
  ldns_rr* rr = nullptr;
  if (ldns_rr_new_frm_str(&rr, r.presentation.c_str(), 0, nullptr, nullptr) != LDNS_STATUS_OK) {
    return nullptr;
  }
  return RrPtr(rr);
}

ListPtr toList(const std::vector<Record>& records) {
  ListPtr list(ldns_rr_list_new());
  for (const Record& r : records) {
    if (RrPtr rr = toRr(r)) ldns_rr_list_push_rr(list.get(), rr.release());
  }
  return list;
}

// Record names hold the root as "".
std::string ownerOf(const Record& r) { return r.name.empty() ? "." : r.name; }
std::string zoneName(std::string s) { return s.empty() ? "." : s; }

// "20251201000000" -> "2025-12-01 00:00:00 UTC".
std::string dateText(const std::string& t) {
  if (t.size() != 14) return t;
  return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(8, 2) + ":" +
         t.substr(10, 2) + ":" + t.substr(12, 2) + " UTC";
}

std::string tagList(const std::vector<Record>& keys) {
  std::string out;
  for (const Record& k : keys) {
    if (k.type != "DNSKEY") continue;
    out += (out.empty() ? "" : ", ") + std::to_string(KeyTag(k));
  }
  return out.empty() ? "none" : out;
}

SignatureFault faultOf(ldns_status st) {
  switch (st) {
    case LDNS_STATUS_OK:
      return SignatureFault::kNone;
    case LDNS_STATUS_CRYPTO_SIG_EXPIRED:
      return SignatureFault::kExpired;
    case LDNS_STATUS_CRYPTO_SIG_NOT_INCEPTED:
      return SignatureFault::kNotYetValid;
    case LDNS_STATUS_CRYPTO_NO_MATCHING_KEYTAG_DNSKEY:
    case LDNS_STATUS_CRYPTO_NO_DNSKEY:
    case LDNS_STATUS_CRYPTO_NO_TRUSTED_DNSKEY:
      return SignatureFault::kNoKey;
    case LDNS_STATUS_CRYPTO_BOGUS:
      return SignatureFault::kBadSignature;
    default:
      return SignatureFault::kOther;
  }
}

// What is wrong with one RRSIG, as the end of a sentence about its RRset.
std::string faultText(const SignatureCheck& s, const std::vector<Record>& keys) {
  const std::string by = "its RRSIG (key " + std::to_string(s.keyTag) + " of " + s.signer + ")";
  switch (s.fault) {
    case SignatureFault::kExpired:
      return by + " expired on " + s.expiration + " (it was valid from " + s.inception + ")";
    case SignatureFault::kNotYetValid:
      return by + " is not valid before " + s.inception + " (valid until " + s.expiration + ")";
    case SignatureFault::kNoKey:
      return by + " is by no key it was checked against (key tags " + tagList(keys) + ")";
    case SignatureFault::kBadSignature:
      return by + " does not match the records: the signature is bad";
    default:
      return by + ": " + s.result;
  }
}

SignatureCheck describe(const Record& sig) {
  // RRSIG rdata: type covered, algorithm, labels, original TTL, expiration,
  // inception, key tag, signer, signature.
  SignatureCheck s;
  s.algorithm = std::atoi(sig.data[1].c_str());
  s.expiration = dateText(sig.data[4]);
  s.inception = dateText(sig.data[5]);
  s.keyTag = static_cast<std::uint16_t>(std::atoi(sig.data[6].c_str()));
  s.signer = zoneName(sig.data[7]);
  return s;
}

}  // namespace

std::string_view SecurityWord(Security s) {
  switch (s) {
    case Security::kSecure:
      return "secure";
    case Security::kInsecure:
      return "insecure";
    case Security::kBogus:
      return "bogus";
    case Security::kIndeterminate:
      break;
  }
  return "indeterminate";
}

RRsetCheck VerifyRRset(std::string_view name, std::string_view type,
                       const std::vector<Record>& rrset, const std::vector<Record>& rrsigs,
                       const std::vector<Record>& keys, std::time_t now) {
  RRsetCheck c;
  c.name = std::string(name);
  c.type = std::string(type);
  c.records = rrset;
  const ListPtr set = toList(rrset);
  const ListPtr keyList = toList(keys);
  bool valid = false;
  for (const Record& sig : rrsigs) {
    if (sig.type != "RRSIG" || sig.data.size() < 9 || sig.data[0] != type || ownerOf(sig) != name)
      continue;
    SignatureCheck s = describe(sig);
    const RrPtr rr = toRr(sig);
    const ldns_status st =
        rr ? ldns_verify_rrsig_keylist_time(set.get(), rr.get(), keyList.get(), now, nullptr)
           : LDNS_STATUS_ERR;
    s.fault = faultOf(st);
    s.result = st == LDNS_STATUS_OK ? "valid" : ldns_get_errorstr_by_id(st);
    valid = valid || st == LDNS_STATUS_OK;
    c.signatures.push_back(std::move(s));
  }
  c.security = valid ? Security::kSecure : Security::kBogus;
  if (valid) return c;
  if (c.signatures.empty()) {
    setProblem(c, "it has no RRSIG");
    return c;
  }
  // The RRSIG by a known key says more than one by a key that is not there.
  const SignatureCheck* blamed = &c.signatures[0];
  for (const SignatureCheck& s : c.signatures) {
    if (s.fault != SignatureFault::kNoKey) {
      blamed = &s;
      break;
    }
  }
  setProblem(c, faultText(*blamed, keys));
  return c;
}

RRsetCheck VerifyDenial(std::string_view name, std::string_view type, const Answer& answer,
                        const std::vector<Record>& keys, std::time_t now) {
  RRsetCheck c;
  c.name = std::string(name);
  c.type = std::string(type);
  c.rcode = answer.rcodeText;
  c.denial = true;
  std::map<std::pair<std::string, std::string>, std::vector<Record>> sets;
  for (const Record& r : answer.authority) {
    if (r.type != "NSEC" && r.type != "NSEC3") continue;
    c.proof.push_back(r);
    sets[{ownerOf(r), r.type}].push_back(r);
  }
  const std::string what =
      answer.NxDomain() ? "the name does not exist" : "there is no such record";
  c.security = Security::kBogus;
  if (sets.empty()) {
    setProblem(c, what + ", but the answer carries no NSEC or NSEC3 proof of it");
    return c;
  }
  for (const auto& [key, set] : sets) {
    RRsetCheck one = VerifyRRset(key.first, key.second, set, answer.authority, keys, now);
    c.signatures.insert(c.signatures.end(), one.signatures.begin(), one.signatures.end());
    if (one.security != Security::kSecure) {
      setProblem(c, what + ", but its proof does not verify: " + one.problem);
      return c;
    }
  }
  ListPtr nsec(ldns_rr_list_new()), nsec3(ldns_rr_list_new()), sigs(toList(answer.authority));
  for (const Record& r : c.proof) {
    if (RrPtr rr = toRr(r))
      ldns_rr_list_push_rr(r.type == "NSEC" ? nsec.get() : nsec3.get(), rr.release());
  }
  RrPtr query(ldns_rr_new());
  ldns_rr_set_owner(query.get(), ldns_dname_new_frm_str(c.name.c_str()));
  ldns_rr_set_type(query.get(), ldns_get_rr_type_by_name(c.type.c_str()));
  const ldns_status st =
      ldns_rr_list_rr_count(nsec.get()) > 0
          ? ldns_dnssec_verify_denial(query.get(), nsec.get(), sigs.get())
          : ldns_dnssec_verify_denial_nsec3(
                query.get(), nsec3.get(), sigs.get(), static_cast<ldns_pkt_rcode>(answer.rcode),
                ldns_get_rr_type_by_name(c.type.c_str()), answer.answer.empty());
  if (st != LDNS_STATUS_OK) {
    setProblem(c, what + ", but its NSEC proof does not deny it (" +
                      std::string(ldns_get_errorstr_by_id(st)) + ")");
    return c;
  }
  c.security = Security::kSecure;
  return c;
}

std::vector<Record> KeysNamedBy(const std::vector<Record>& ds, const std::vector<Record>& dnskeys) {
  std::vector<Record> out;
  for (const Record& key : dnskeys) {
    if (key.type != "DNSKEY") continue;
    const RrPtr keyRr = toRr(key);
    bool named = false;
    for (const Record& d : ds) {
      if (d.type == "DNSKEY") {
        named = named || d.data == key.data;
      } else if (d.type == "DS" && keyRr) {
        const RrPtr dsRr = toRr(d);
        named = named || (dsRr && ldns_rr_compare_ds(dsRr.get(), keyRr.get()));
      }
    }
    if (named) out.push_back(key);
  }
  return out;
}

bool UsableDs(const Record& ds) {
  if (ds.type != "DS" || ds.data.size() < 4) return false;
  const int algorithm = std::atoi(ds.data[1].c_str());
  const int digest = std::atoi(ds.data[2].c_str());
  const bool knownDigest = digest == LDNS_SHA1 || digest == LDNS_SHA256 || digest == LDNS_SHA384;
  return knownDigest && ldns_key_algo_supported(algorithm) != 0;
}

std::uint16_t KeyTag(const Record& record) {
  if (record.type == "DS" && !record.data.empty()) {
    return static_cast<std::uint16_t>(std::atoi(record.data[0].c_str()));
  }
  const RrPtr rr = toRr(record);
  return rr ? ldns_calc_keytag(rr.get()) : 0;
}

wire::Expected<std::vector<Record>> ReadTrustAnchors(const std::string& path) {
  const std::string what = "trust anchor file " + path + ": ";
  std::ifstream in(path);
  if (!in) return wire::Fail(what + "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  auto records = ParseRecords(text.str());
  if (!records) return std::unexpected(wire::Wrap(what, records.error()));
  std::vector<Record> out;
  for (Record& r : *records) {
    if (r.type == "DS" || r.type == "DNSKEY") out.push_back(std::move(r));
  }
  if (out.empty()) return wire::Fail(what + "holds no DS or DNSKEY record");
  return out;
}

}  // namespace service::net::dns
