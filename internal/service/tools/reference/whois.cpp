#include "service/net/egress/policy.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/reference/whois_client.h"
#include "service/tools/targets.h"

namespace service::tools {

wire::Expected<wire::Map> Whois(const Env& env, std::string_view input) {
  constexpr std::string_view kId = "whois";
  auto target = ReadLookupTarget(input);
  if (!target) return BadInput(kId, target.error().message);
  const Budget budget(kToolBudget);
  const std::string query =
      target->kind == LookupTarget::Kind::kAsn ? "AS" + target->text : target->text;
  auto chain = AskWhois(env, query, budget);
  if (!chain) return FailedAt(kId, "whois", chain.error(), budget.Started());
  wire::List servers;
  for (const WhoisAnswer& a : chain->answers) {
    wire::Map m{{"server", Text(a.server)},
                {"address", Text(a.address)},
                {"bytes", Number(static_cast<double>(a.text.size()))}};
    if (a.truncated) m["truncated"] = Bool(true);
    servers.push_back(MapValue(std::move(m)));
  }
  wire::Map fields = WhoisFields(*chain);
  const WhoisAnswer& last = chain->answers.back();
  std::string verdict = "answered by " + last.server;
  if (auto it = fields.find("registrar"); it != fields.end())
    verdict += "; registrar " + it->second.asText();
  if (auto it = fields.find("created"); it != fields.end())
    verdict += "; created " + it->second.asText();
  const bool unregistered = NotRegistered(*chain);
  if (unregistered) verdict = "not registered: " + last.server + " has no record of " + query;
  wire::Map reply{{"query", Text(query)},
                  {"verdict", Text(verdict)},
                  {"servers", wire::Value::Of(std::move(servers))},
                  {"referrals", Number(static_cast<double>(chain->answers.size() - 1))},
                  {"fields", MapValue(std::move(fields))},
                  {"raw", Text(last.text)}};
  if (target->kind == LookupTarget::Kind::kDomain) reply["registered"] = Bool(!unregistered);
  if (!chain->stop.empty()) reply["stopped"] = Text(chain->stop);
  return reply;
}

}  // namespace service::tools
