#include "protocol/words.h"
#include "service/net/dns/record_json.h"
#include "service/net/egress/pin.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "open-resolver";
namespace status = protocol::check_status;

}  // namespace

// One recursive question for a name the server should not hold itself: an
// open resolver answers it for anyone, which lets it be used to amplify
// attacks on others.
wire::Expected<wire::Map> OpenResolver(const Env& env, std::string_view input) {
  auto target = ReadHostPort(input, 53);
  if (!target) return BadInput(kId, target.error().message);
  auto pin = egress::ResolvePinned(env.resolver, target->host, target->port, env.egress);
  if (!pin) return std::unexpected(Prefixed(kId, pin.error()));
  const std::string& probe = env.tools.openResolverProbe;
  const std::string address = pin->address.text();
  const auto start = std::chrono::steady_clock::now();
  auto ans = env.resolver.QueryAt(address, target->port, probe, "A");
  wire::Map reply{{"server", Text(target->host)},
                  {"address", Text(address)},
                  {"port", Number(target->port)},
                  {"question", Text(probe + " A, recursion desired")}};
  if (!ans) {
    reply["open"] = Bool(false);
    reply["error"] = Text(ans.error().message);
    reply["status"] = Text(status::kPass);
    reply["verdict"] = Text(address + " port " + std::to_string(target->port) +
                            " did not answer: it is not a resolver open to this service.");
    return reply;
  }
  reply["time_ms"] = Number(MillisSince(start));
  reply["rcode"] = Text(ans->rcodeText);
  reply["flags"] = MapValue({{"recursion_available", Bool(ans->recursionAvailable)},
                             {"authoritative", Bool(ans->authoritative)},
                             {"authenticated", Bool(ans->authenticated)}});
  reply["answer"] = dns::RecordsJson(ans->answer);
  const bool answered = ans->Ok() && !ans->answer.empty();
  const bool open = answered && ans->recursionAvailable && !ans->authoritative;
  reply["open"] = Bool(open);
  if (open) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text(address + " is an open resolver: it looked up " + probe +
                            " for a stranger (RA set, " + Plural(ans->answer.size(), "record") +
                            "), so it can be used to amplify attacks on others.");
  } else if (answered && ans->authoritative) {
    reply["status"] = Text(status::kInfo);
    reply["verdict"] = Text(address + " answered " + probe +
                            " with authority: it serves that name itself, so the question says "
                            "nothing about recursion.");
  } else {
    reply["status"] = Text(status::kPass);
    reply["verdict"] = Text(address + " is closed: it answered " + ans->rcodeText +
                            (ans->recursionAvailable ? "" : " without offering recursion") +
                            " and looked nothing up.");
  }
  return reply;
}

}  // namespace service::tools
