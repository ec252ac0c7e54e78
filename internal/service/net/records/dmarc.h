#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "wire/error.h"

namespace service::net::records {

// What the DMARC record at _dmarc.DOMAIN says.
struct DmarcReport {
  std::string domain;
  std::vector<std::string> records;  // every "v=DMARC1" record found
  std::string record;
  std::string policy;                     // p: "none", "quarantine", "reject"; empty when missing
  std::string subdomainPolicy;            // sp, or p when sp is absent
  std::string dkimAlignment = "relaxed";  // adkim
  std::string spfAlignment = "relaxed";   // aspf
  int percent = 100;                      // pct
  std::vector<std::string> aggregate;     // rua addresses (mailto: removed)
  std::vector<std::string> forensic;      // ruf addresses
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  bool Found() const { return !records.empty(); }
  bool Valid() const { return records.size() == 1 && errors.empty(); }
  bool Enforcing() const { return Valid() && (policy == "quarantine" || policy == "reject"); }
};

// Reads and judges the DMARC record of `domain` (RFC 7489): two records, a
// first tag other than v=DMARC1, a missing or unknown p, bad sp, adkim, aspf
// or pct, a report URI that is not mailto: are errors; p=none, pct below 100
// and no rua are warnings. Fails only when DNS gives no answer. Any thread.
wire::Expected<DmarcReport> CheckDmarc(const dns::Resolver& resolver, std::string_view domain);

}  // namespace service::net::records
