#include <chrono>
#include <map>

#include "service/net/checks/lookup.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "txt-lookup";

// What a TXT record is for, told by how it starts.
std::string kindOf(const std::string& record) {
  static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
      {"v=spf1", "SPF"},      {"v=dmarc1", "DMARC"},     {"v=dkim1", "DKIM key"},
      {"v=stsv1", "MTA-STS"}, {"v=tlsrptv1", "TLS-RPT"}, {"v=bimi1", "BIMI"},
      {"k=rsa", "DKIM key"},  {"p=", "DKIM key"},
  };
  for (const auto& [prefix, kind] : kPrefixes) {
    if (text::StartsWithAsciiNoCase(record, prefix)) return std::string(kind);
  }
  const std::string lower = text::AsciiLower(record);
  const auto eq = lower.find('=');
  if (eq != std::string::npos && lower.substr(0, eq).find("verification") != std::string::npos) {
    return "site verification";
  }
  return "other";
}

}  // namespace

wire::Expected<wire::Map> TxtLookup(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto name = ReadNameInput(input);
  if (!name) return BadInput(kId, name.error().message);
  auto ans = checks::LookUp(env, *name, "TXT");
  if (!ans) return NotLookedUp("The TXT records of " + *name, ans.error(), start);
  wire::List list;
  std::map<std::string, std::size_t> kinds;
  std::string alias;
  for (const dns::Record& r : ans->answer) {
    if (r.type == "CNAME" && r.name == *name && !r.data.empty()) alias = r.data[0];
    if (r.type != "TXT") continue;
    const std::string text = r.Text();
    const std::string kind = kindOf(text);
    ++kinds[kind];
    list.push_back(MapValue({{"text", Text(text)},
                             {"strings", Texts(r.data)},
                             {"length", Number(static_cast<double>(text.size()))},
                             {"ttl", Number(r.ttl)},
                             {"kind", Text(kind)}}));
  }
  const std::size_t count = list.size();
  wire::Map reply{{"name", Text(*name)},
                  {"rcode", Text(ans->rcodeText)},
                  {"records", wire::Value::Of(std::move(list))}};
  if (!alias.empty()) reply["alias_of"] = Text(alias);
  if (ans->NxDomain()) {
    reply["verdict"] = Text(*name + " does not exist (NXDOMAIN).");
  } else if (count == 0) {
    reply["verdict"] = Text(*name + " has no TXT records.");
  } else {
    std::string parts;
    for (const auto& [kind, n] : kinds) {
      parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    }
    reply["verdict"] = Text(Plural(count, "TXT record") + " at " + *name + ": " + parts + ".");
  }
  return reply;
}

}  // namespace service::tools
