#include "service/reports/remedy.h"

#include "service/reports/remedy_parts.h"

namespace service::reports {

namespace {

using namespace remedy;  // NOLINT(google-build-using-namespace)

Fix fixFor(std::string_view id, std::string_view domain, const wire::Map& ev) {
  if (id == "ns") return nsFix(domain, ev);
  if (id == "soa") return soaFix(domain, ev);
  if (id == "mx") return mxFix(domain, ev);
  if (id == "spf") return spfFix(domain, ev);
  if (id == "mx-reverse-dns") return mxReverseFix(ev);
  if (id == "dmarc") return dmarcFix(domain, ev);
  if (id == "mta-sts") return mtaStsFix(domain, ev);
  if (id == "tls-rpt") return tlsRptFix(domain, ev);
  if (id == "dnssec") return dnssecFix(ev);
  if (id == "caa") return caaFix(domain, ev);
  if (id == "ipv6") return ipv6Fix(domain, ev);
  if (id == "bimi") return bimiFix(domain, ev);
  return nameFix(id, domain, ev);
}

}  // namespace

void AddRemedy(std::string_view checkID, std::string_view domain, Outcome& outcome) {
  if (outcome.status == cs::kPass) return;
  Fix fix;
  if (outcome.status == cs::kSkip && outcome.evidence.empty()) {
    // Nothing was looked at, so no record and no RFC is at fault.
    fix = {"Run the audit again: it was stopped before this check could look.", {}};
  } else {
    fix = fixFor(checkID, domain, outcome.evidence);
  }
  if (fix.remedy.empty()) {
    fix = {"See the explanation: mend the record it names and run the audit again.", {}};
  }
  outcome.evidence["remedy"] = wire::Text(fix.remedy);
  outcome.evidence["references"] = wire::Texts(fix.references);
}

}  // namespace service::reports
