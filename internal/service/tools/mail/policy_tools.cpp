// The mail tools that are the audit checks of the same name, run alone.
#include "service/net/checks/check_fns.h"
#include "service/net/checks/lookup.h"
#include "service/tools/check_reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

using CheckFn = service::reports::Outcome (*)(const Env&, std::string_view, std::stop_token);

wire::Expected<wire::Map> runCheck(std::string_view id, CheckFn check, const Env& env,
                                   std::string_view input) {
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput(id, domain.error().message);
  return CheckReply(*domain, check(env, *domain, {}));
}

}  // namespace

wire::Expected<wire::Map> Bimi(const Env& env, std::string_view input) {
  return runCheck("bimi", &checks::CheckBimi, env, input);
}

wire::Expected<wire::Map> MtaSts(const Env& env, std::string_view input) {
  return runCheck("mta-sts", &checks::CheckMtaSts, env, input);
}

wire::Expected<wire::Map> TlsRpt(const Env& env, std::string_view input) {
  return runCheck("tls-rpt", &checks::CheckTlsRpt, env, input);
}

// The "mx" check, and with no MX at all the addresses a sender falls back
// to (RFC 5321 5.1: the domain itself is the implicit MX).
wire::Expected<wire::Map> MxLookup(const Env& env, std::string_view input) {
  auto reply = runCheck("mx-lookup", &checks::CheckMx, env, input);
  if (!reply) return reply;
  const auto mx = reply->find("mx");
  const auto nullMx = reply->find("null_mx");
  const bool none = mx != reply->end() && mx->second.kind() == wire::Value::Kind::kList &&
                    mx->second.asList().empty();
  const bool isNull = nullMx != reply->end() && nullMx->second.kind() == wire::Value::Kind::kBool &&
                      nullMx->second.asBool();
  if (none && !isNull) {
    const std::string domain = reply->at("domain").asText();
    auto addrs = checks::HostAddresses(env, domain);
    (*reply)["implicit_mx"] =
        MapValue({{"host", Text(domain)}, {"addresses", addrs ? Texts(*addrs) : Texts({})}});
  }
  return reply;
}

}  // namespace service::tools
