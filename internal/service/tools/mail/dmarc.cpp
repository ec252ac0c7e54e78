#include "service/net/records/dmarc.h"

#include <chrono>

#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {

wire::Expected<wire::Map> Dmarc(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto domain = ReadDomain(input);
  if (!domain) return std::unexpected(wire::Wrap("dmarc: ", domain.error()));
  auto r = records::CheckDmarc(env.resolver, *domain, env.publicSuffixList);
  if (!r && Classify(r.error()) == FailureClass::kTarget) {
    return NotLookedUp("The DMARC record of " + *domain, r.error(), start);
  }
  if (!r) return std::unexpected(wire::Wrap("dmarc: ", r.error()));
  return wire::Map{
      {"domain", Text(r->domain)},
      {"name", Text(r->name)},
      {"organizational_domain", Text(r->organizationalDomain)},
      {"inherited", Bool(r->inherited)},
      {"found", Bool(r->Found())},
      {"valid", Bool(r->Valid())},
      {"records", Texts(r->records)},
      {"record", Text(r->record)},
      {"policy", Text(r->policy)},
      {"subdomain_policy", Text(r->subdomainPolicy)},
      {"applied_policy", Text(r->AppliedPolicy())},
      {"alignment", MapValue({{"dkim", Text(r->dkimAlignment)}, {"spf", Text(r->spfAlignment)}})},
      {"percent", Number(r->percent)},
      {"aggregate_reports", Texts(r->aggregate)},
      {"forensic_reports", Texts(r->forensic)},
      {"errors", Texts(r->errors)},
      {"warnings", Texts(r->warnings)}};
}

}  // namespace service::tools
