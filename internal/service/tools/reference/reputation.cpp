#include "service/net/checks/lookup.h"
#include "service/net/reply.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/block_lists.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/targets.h"

namespace service::tools {
namespace {

wire::Map summary(const ListAnswers& a, std::size_t asked, const std::string& subject) {
  std::string verdict =
      a.listed
          ? subject + " is listed on " + std::to_string(a.listed) + " of " + Plural(asked, "list")
          : subject + " is on none of " + Plural(asked - a.refused - a.failed, "list") +
                " that answered";
  if (a.refused) verdict += "; " + std::to_string(a.refused) + " refused to answer this resolver";
  if (a.failed) verdict += "; " + std::to_string(a.failed) + " gave no usable answer";
  return {{"verdict", Text(verdict)},
          {"listed", Bool(a.listed > 0)},
          {"listed_count", Number(a.listed)},
          {"refused_count", Number(a.refused)},
          {"error_count", Number(a.failed)},
          {"checked", Number(static_cast<double>(asked))},
          {"results", wire::Value::Of(a.results)}};
}

}  // namespace

wire::Expected<wire::Map> Uribl(const Env& env, std::string_view input) {
  constexpr std::string_view kId = "uribl";
  auto target = ReadLookupTarget(input);
  if (!target || target->kind != LookupTarget::Kind::kDomain)
    return BadInput(kId, "expected a domain name or a URL");
  if (env.tools.domainLists.empty()) return BadInput(kId, "no domain lists are configured");
  // The lists hold registered domains: a URL's host is looked up by the domain it belongs to.
  const std::string domain = RegisteredDomain(env, target->text);
  const ListAnswers a = AskLists(env, domain, env.tools.domainLists);
  if (a.failed == static_cast<int>(env.tools.domainLists.size()))
    return wire::Fail(wire::ErrorKind::kNoAnswer, std::string(kId) + ": no list answered");
  wire::Map reply = summary(a, env.tools.domainLists.size(), domain);
  reply["domain"] = Text(domain);
  if (domain != target->text) reply["asked"] = Text(target->text);
  return reply;
}

wire::Expected<wire::Map> IpReputation(const Env& env, std::string_view input) {
  constexpr std::string_view kId = "ip-reputation";
  auto target = ReadLookupTarget(input);
  if (!target || target->kind == LookupTarget::Kind::kAsn)
    return BadInput(kId, "expected an IP address or a host name");
  if (env.tools.addressLists.empty()) return BadInput(kId, "no address lists are configured");
  egress::Address address = target->address;
  if (target->kind == LookupTarget::Kind::kDomain) {
    auto ans = env.resolver.Query(target->text, "A");
    if (!ans) return std::unexpected(Prefixed(kId, ans.error()));
    const auto a = ans->OfType("A");
    if (a.empty() || a[0].data.empty() || !egress::Address::Parse(a[0].data[0]))
      return wire::Fail(wire::ErrorKind::kNoAnswer,
                        std::string(kId) + ": " + target->text + " has no IPv4 address");
    address = *egress::Address::Parse(a[0].data[0]);
  }
  std::string label = checks::ReverseName(address.text());
  label.resize(label.size() - (address.v6 ? 9 : 13));  // without ".ip6.arpa" / ".in-addr.arpa"
  const ListAnswers a = AskLists(env, label, env.tools.addressLists);
  if (a.failed == static_cast<int>(env.tools.addressLists.size()))
    return wire::Fail(wire::ErrorKind::kNoAnswer, std::string(kId) + ": no list answered");
  wire::Map reply = summary(a, env.tools.addressLists.size(), address.text());
  reply["address"] = Text(address.text());
  if (target->kind == LookupTarget::Kind::kDomain) reply["host"] = Text(target->text);
  return reply;
}

}  // namespace service::tools
