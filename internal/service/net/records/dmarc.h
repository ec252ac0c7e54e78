#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "wire/error.h"

namespace service::net::records {

// What the DMARC record that applies to a domain says.
struct DmarcReport {
  std::string domain;
  std::string
      name;  // where the records were found: "_dmarc.DOMAIN", or the organizational domain's
  // Looked up when the domain has no record of its own; empty when not
  // looked up or the Public Suffix List could not tell.
  std::string organizationalDomain;
  bool inherited = false;            // the record is the organizational domain's (RFC 7489 6.6.3)
  std::vector<std::string> records;  // every "v=DMARC1" record found
  std::string record;
  std::string policy;                     // p: "none", "quarantine", "reject"; empty when missing
  std::string subdomainPolicy;            // sp, or p when sp is absent
  bool subdomainTag = false;              // sp is present
  std::string dkimAlignment = "relaxed";  // adkim
  std::string spfAlignment = "relaxed";   // aspf
  int percent = 100;                      // pct
  std::vector<std::string> aggregate;     // rua addresses (mailto: removed)
  std::vector<std::string> forensic;      // ruf addresses
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  bool Found() const { return !records.empty(); }
  bool Valid() const { return records.size() == 1 && errors.empty(); }
  // The policy mail from `domain` gets: p, or the organizational domain's sp.
  const std::string& AppliedPolicy() const { return inherited ? subdomainPolicy : policy; }
  // "p=reject" or, for an inherited record, "sp=reject" (p when sp is absent).
  std::string AppliedTag() const {
    return (inherited && subdomainTag ? "sp=" : "p=") + AppliedPolicy();
  }
  bool Enforcing() const {
    return Valid() && (AppliedPolicy() == "quarantine" || AppliedPolicy() == "reject");
  }
};

// Reads and judges the DMARC record that applies to `domain` (RFC 7489): its
// own at _dmarc.DOMAIN, or else that of its organizational domain, found with
// the Public Suffix List at `suffixList`. Two records, a first tag other than
// v=DMARC1, a missing or unknown p, bad sp, adkim, aspf or pct, a report URI
// that is not mailto: are errors; an applied policy of none, pct below 100
// and no rua are warnings. Fails only when DNS gives no answer. Any thread.
wire::Expected<DmarcReport> CheckDmarc(const dns::Resolver& resolver, std::string_view domain,
                                       const std::string& suffixList);

}  // namespace service::net::records
