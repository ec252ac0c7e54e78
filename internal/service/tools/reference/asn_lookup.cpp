#include <chrono>

#include "service/net/checks/lookup.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/origin_as.h"
#include "service/tools/reference/first_address.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/targets.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "asn-lookup";

// The TXT strings at `name`, or the reason there are none.
struct Txt {
  std::vector<std::string> values;
  std::string rcode;
  std::string error;
};

Txt txt(const Env& env, const std::string& name) {
  Txt t;
  auto ans = env.resolver.Query(name, "TXT");
  if (!ans) {
    t.error = ans.error().message;
    return t;
  }
  t.rcode = ans->rcodeText;
  for (const auto& r : ans->OfType("TXT")) {
    std::string joined;
    for (const std::string& part : r.data) joined += part;
    t.values.push_back(joined);
  }
  return t;
}

// "13335 | US | arin | 2010-07-14 | CLOUDFLARENET - Cloudflare, Inc., US"
wire::Map asName(const Env& env, const std::string& zone, const std::string& asn) {
  wire::Map m{{"asn", Text("AS" + asn)}};
  const Txt t = txt(env, "AS" + asn + "." + zone);
  if (!t.error.empty()) m["error"] = Text(t.error);
  if (t.values.empty()) return m;
  const auto parts = records::Split(t.values.front(), '|');
  if (parts.size() >= 5) {
    m["country"] = Text(parts[1]);
    m["registry"] = Text(parts[2]);
    m["allocated"] = Text(parts[3]);
    m["name"] = Text(parts[4]);
  } else {
    m["record"] = Text(t.values.front());
  }
  return m;
}

}  // namespace

wire::Expected<wire::Map> AsnLookup(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto target = ReadLookupTarget(input);
  if (!target) return BadInput(kId, target.error().message);
  const std::string& zone = env.tools.asnZone;
  wire::Map reply{{"query", Text(target->text)}, {"zone", Text(zone)}};
  if (target->kind == LookupTarget::Kind::kAsn) {
    wire::Map as = asName(env, zone, target->text);
    if (as.contains("error"))
      return FailedAt(kId, "lookup",
                      wire::Error{as.at("error").asText(), wire::ErrorKind::kNoAnswer}, start);
    reply["verdict"] =
        Text(as.contains("name") ? "AS" + target->text + " is " + as.at("name").asText()
                                 : "the zone knows no AS" + target->text);
    reply["as"] = MapValue(std::move(as));
    return reply;
  }
  egress::Address address = target->address;
  if (target->kind == LookupTarget::Kind::kDomain) {
    auto found = FirstAddress(env, target->text);
    if (!found) return FailedAt(kId, "lookup", found.error(), start);
    address = *found;
    reply["address"] = Text(address.text());
  }
  auto origin = LookUpOrigin(env, address);
  if (!origin) {
    return FailedAt(kId, "lookup", wire::Error{origin.error().message, wire::ErrorKind::kNoAnswer},
                    start);
  }
  reply["origin_query"] = Text(origin->query);
  if (origin->record.empty()) {
    reply["announced"] = Bool(false);
    reply["verdict"] =
        Text(address.text() + " is not announced by any AS the zone knows (" + origin->rcode + ")");
    return reply;
  }
  // "13335 | 1.1.1.0/24 | AU | apnic | 2011-08-11"; a prefix may have several origins.
  const std::vector<std::string>& asns = origin->asns;
  const std::vector<std::string>& parts = origin->fields;
  wire::List ases;
  for (const std::string& asn : asns) ases.push_back(MapValue(asName(env, zone, asn)));
  reply["announced"] = Bool(true);
  reply["origin_as"] = Texts(asns);
  if (parts.size() >= 4) {
    reply["prefix"] = Text(parts[0]);
    reply["country"] = Text(parts[1]);
    reply["registry"] = Text(parts[2]);
    reply["allocated"] = Text(parts[3]);
  }
  // Every origin is named: a prefix announced by two ASes is a finding of its own.
  std::string by;
  for (std::size_t i = 0; i < ases.size(); ++i) {
    const wire::Map& as = ases[i].asMap();
    by += (i == 0 ? "" : i + 1 == ases.size() ? " and " : ", ") + as.at("asn").asText();
    if (as.contains("name")) by += " (" + as.at("name").asText() + ")";
  }
  std::string verdict = address.text() + " is announced by " + (by.empty() ? "AS?" : by);
  if (!parts.empty()) verdict += " in " + parts[0];
  if (ases.size() > 1) verdict += " (" + std::to_string(ases.size()) + " origin ASes at once)";
  reply["verdict"] = Text(verdict);
  reply["as"] = wire::Value::Of(std::move(ases));
  return reply;
}

}  // namespace service::tools
