#include "service/net/records/spf.h"

#include <chrono>

#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {

namespace {

wire::Value spfTermsJson(const std::vector<records::SpfTerm>& terms) {
  wire::List l;
  for (const auto& t : terms) {
    wire::Map m{{"name", Text(t.name)}, {"value", Text(t.value)}, {"lookup", Bool(t.lookup)}};
    if (t.qualifier) m["qualifier"] = Text(std::string(1, t.qualifier));
    l.push_back(MapValue(std::move(m)));
  }
  return wire::Value::Of(std::move(l));
}

}  // namespace

wire::Expected<wire::Map> Spf(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto domain = ReadDomain(input);
  if (!domain) return std::unexpected(wire::Wrap("spf: ", domain.error()));
  auto r = records::CheckSpf(env.resolver, *domain);
  if (!r && Classify(r.error()) == FailureClass::kTarget) {
    return NotLookedUp("The SPF record of " + *domain, r.error(), start);
  }
  if (!r) return std::unexpected(wire::Wrap("spf: ", r.error()));
  return wire::Map{{"domain", Text(r->domain)},
                   {"found", Bool(r->Found())},
                   {"valid", Bool(r->Valid())},
                   {"records", Texts(r->records)},
                   {"record", Text(r->record)},
                   {"terms", spfTermsJson(r->terms)},
                   {"all", Text(r->all)},
                   {"lookup_count", Number(r->lookups)},
                   {"lookup_limit", Number(records::kSpfLookupLimit)},
                   {"void_lookups", Texts(r->voidLookups)},
                   {"void_lookup_limit", Number(records::kSpfVoidLookupLimit)},
                   {"includes", Texts(r->includes)},
                   {"errors", Texts(r->errors)},
                   {"warnings", Texts(r->warnings)}};
}

}  // namespace service::tools
