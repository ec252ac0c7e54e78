#include "service/net/dns/dnssec.h"

#include <ldns/ldns.h>

#include <memory>

namespace service::net::dns {
namespace {

struct ListFree {
  void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
};
using ListPtr = std::unique_ptr<ldns_rr_list, ListFree>;

ListPtr toList(const std::vector<Record>& records) {
  ListPtr list(ldns_rr_list_new());
  for (const Record& r : records) {
    ldns_rr* rr = nullptr;
    if (ldns_rr_new_frm_str(&rr, r.presentation.c_str(), 0, nullptr, nullptr) == LDNS_STATUS_OK) {
      ldns_rr_list_push_rr(list.get(), rr);
    }
  }
  return list;
}

}  // namespace

KeySetCheck VerifyKeySet(const std::vector<Record>& dnskeys, const std::vector<Record>& rrsigs,
                         const std::vector<Record>& ds) {
  KeySetCheck c;
  ListPtr keys = toList(dnskeys);
  ListPtr sigs(ldns_rr_list_new());
  for (const Record& r : rrsigs) {
    if (!r.data.empty() && r.data[0] == "DNSKEY") {
      ListPtr one = toList({r});
      if (ldns_rr_list_rr_count(one.get()) == 1) {
        ldns_rr_list_push_rr(sigs.get(), ldns_rr_list_pop_rr(one.get()));
      }
    }
  }
  c.keys = ldns_rr_list_rr_count(keys.get());
  c.signatures = ldns_rr_list_rr_count(sigs.get());
  if (c.keys > 0 && c.signatures > 0) {
    ListPtr good(ldns_rr_list_new());
    const ldns_status st = ldns_verify(keys.get(), sigs.get(), keys.get(), good.get());
    c.signatureValid = st == LDNS_STATUS_OK;
    if (!c.signatureValid) c.signatureError = ldns_get_errorstr_by_id(st);
    // `good` holds pointers into `keys`; it must not free them.
    ldns_rr_list_free(good.release());
  } else if (c.keys > 0) {
    c.signatureError = "no RRSIG covers the DNSKEY set";
  }
  ListPtr dsList = toList(ds);
  c.dsRecords = ldns_rr_list_rr_count(dsList.get());
  for (std::size_t i = 0; i < c.dsRecords && !c.dsMatches; ++i) {
    for (std::size_t k = 0; k < c.keys && !c.dsMatches; ++k) {
      c.dsMatches =
          ldns_rr_compare_ds(ldns_rr_list_rr(dsList.get(), i), ldns_rr_list_rr(keys.get(), k));
    }
  }
  return c;
}

}  // namespace service::net::dns
