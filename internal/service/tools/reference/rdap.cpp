#include "service/net/reply.h"
#include "service/tools/dates.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/rdap_client.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/targets.h"

namespace service::tools {

wire::Expected<wire::Map> Rdap(const Env& env, std::string_view input) {
  constexpr std::string_view kId = "rdap";
  auto target = ReadLookupTarget(input);
  if (!target) return BadInput(kId, target.error().message);
  const Budget budget(kToolBudget);
  auto a = AskRdap(env, *target, budget);
  if (!a) return FailedAt(kId, "rdap", a.error(), budget.Started());
  wire::Map reply{
      {"query", Text(target->text)}, {"url", Text(a->url)}, {"found", Bool(a->status == 200)}};
  if (a->finalUrl != a->url) reply["answered_by"] = Text(a->finalUrl);
  if (a->status != 200) {
    reply["verdict"] = Text("the registry does not know " + target->text);
    return reply;
  }
  wire::Map reduced = ReduceRdap(a->json);
  std::string verdict = "registered";
  if (auto ev = reduced.find("events"); ev != reduced.end()) {
    const wire::Map& e = ev->second.asMap();
    if (auto r = e.find("registration"); r != e.end()) verdict += " " + r->second.asText();
    if (auto x = e.find("expiration"); x != e.end()) verdict += ", expires " + x->second.asText();
  }
  if (auto ent = reduced.find("entities"); ent != reduced.end()) {
    if (auto r = ent->second.asMap().find("registrar"); r != ent->second.asMap().end())
      verdict += ", registrar " + r->second.asText();
  }
  if (target->kind != LookupTarget::Kind::kDomain) {
    verdict = "network";
    if (auto n = reduced.find("name"); n != reduced.end()) verdict += " " + n->second.asText();
    if (auto s = reduced.find("startAddress"); s != reduced.end())
      verdict += " " + s->second.asText() + " - " + reduced.at("endAddress").asText();
    if (target->kind == LookupTarget::Kind::kAsn)
      verdict =
          "AS" + target->text + " " + (reduced.contains("name") ? reduced.at("name").asText() : "");
  }
  reply["verdict"] = Text(verdict);
  reply["record"] = MapValue(std::move(reduced));
  return reply;
}

wire::Expected<wire::Map> DomainAge(const Env& env, std::string_view input) {
  constexpr std::string_view kId = "domain-age";
  auto target = ReadLookupTarget(input);
  if (!target) return BadInput(kId, target.error().message);
  if (target->kind != LookupTarget::Kind::kDomain) return BadInput(kId, "expected a domain name");
  // Registries know registered domains, not the names under them.
  const std::string domain = RegisteredDomain(env, target->text);
  const Budget budget(kToolBudget);
  const Registration reg = FindRegistration(env, domain, budget);
  wire::Map reply{{"domain", Text(domain)}, {"errors", Texts(reg.errors)}};
  if (domain != target->text) reply["asked"] = Text(target->text);
  if (reg.unregistered) {
    reply["registered"] = Bool(false);
    reply["source"] = Text("whois");
    reply["source_server"] = Text(reg.sourceServer);
    reply["verdict"] = Text("not registered: " + reg.errors.back() + ", so it has no age");
    return reply;
  }
  if (!reg.created) {
    const std::string why = reg.errors.empty() ? "no source answered" : reg.errors.back();
    return FailedAt(kId, "registration lookup",
                    wire::Error{"no creation date for " + domain + " (" + why + ")",
                                wire::ErrorKind::kNoAnswer},
                    budget.Started());
  }
  const std::int64_t days = (NowSeconds() - *reg.created) / 86400;
  reply["created"] = Text(FormatDate(*reg.created));
  reply["created_as_written"] = Text(reg.createdText);
  reply["source"] = Text(reg.source);
  reply["source_server"] = Text(reg.sourceServer);
  reply["registered"] = Bool(true);
  reply["age_days"] = Number(static_cast<double>(days));
  reply["age_years"] = Number(static_cast<double>(days * 10 / 365) / 10);
  reply["verdict"] = Text(
      days < 30
          ? "newly registered: " +
                Plural(static_cast<std::size_t>(std::max<std::int64_t>(days, 0)), "day") + " old"
      : days < 365 ? Plural(static_cast<std::size_t>(days), "day") + " old"
                   : std::to_string(days / 365) + " years old");
  return reply;
}

}  // namespace service::tools
