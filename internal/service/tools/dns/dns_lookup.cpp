#include <optional>

#include "service/net/dns/record_json.h"
#include "service/net/reply.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"

namespace service::tools {

wire::Expected<wire::Map> DnsLookup(const Env& env, std::string_view input) {
  auto domain = ReadDomain(input);
  if (!domain) return std::unexpected(wire::Wrap("dns-lookup: ", domain.error()));
  wire::Map records, rcodes, errors;
  std::optional<wire::Error> firstError;
  std::size_t answered = 0;
  for (const char* type : {"A", "AAAA", "MX", "NS", "TXT", "CNAME", "SOA", "CAA"}) {
    auto ans = env.resolver.Query(*domain, type);
    if (!ans) {
      errors[type] = Text(ans.error().message);
      if (!firstError) firstError = ans.error();
      continue;
    }
    ++answered;
    rcodes[type] = Text(ans->rcodeText);
    records[type] = dns::RecordsJson(ans->OfType(type));
  }
  if (answered == 0) return std::unexpected(wire::Wrap("dns-lookup: ", *firstError));
  wire::Map reply{{"domain", Text(*domain)},
                  {"resolver", Text(env.resolver.Describe())},
                  {"records", MapValue(std::move(records))},
                  {"rcode", MapValue(std::move(rcodes))}};
  if (!errors.empty()) reply["errors"] = MapValue(std::move(errors));
  return reply;
}

}  // namespace service::tools
