#include "service/tools/origin_as.h"

#include "service/net/checks/lookup.h"
#include "service/net/records/tags.h"
#include "service/tools/net_names.h"

namespace service::tools {

wire::Expected<Origin> LookUpOrigin(const Env& env, const egress::Address& address) {
  Origin o;
  o.query = checks::ReverseName(address.text());
  o.query.resize(o.query.size() - (address.v6 ? 8 : 12));  // without "ip6.arpa" / "in-addr.arpa"
  o.query += (address.v6 ? "origin6." : "origin.") + env.tools.asnZone;
  auto ans = env.resolver.Query(o.query, "TXT");
  if (!ans) return std::unexpected(ans.error());
  o.rcode = ans->rcodeText;
  const auto txt = ans->OfType("TXT");
  if (txt.empty()) return o;
  o.record = txt.front().Text();
  auto fields = records::Split(o.record, '|');
  if (!fields.empty()) {
    o.asns = records::Split(fields.front(), ' ');  // a prefix may have several origins
    fields.erase(fields.begin());
  }
  o.fields = std::move(fields);
  return o;
}

}  // namespace service::tools
