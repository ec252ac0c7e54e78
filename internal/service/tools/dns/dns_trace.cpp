#include "service/net/dns/record_json.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/delegation.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/dns/root_hints.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "dns-trace";

std::string shown(const std::string& zone) { return zone.empty() ? "." : zone; }

wire::Value stepJson(const TraceStep& s) {
  wire::Map m = ServerReplyJson(s.reply);
  m["zone"] = Text(shown(s.zone));
  m["question"] = Text(s.name);
  if (!s.delegatedTo.empty()) {
    m["referral_to"] = Text(s.delegatedTo);
    std::vector<std::string> hosts;
    for (const dns::Record& r : s.ns) hosts.push_back(r.Text());
    m["name_servers"] = Texts(hosts);
    std::vector<std::string> glue;
    for (const dns::Record& r : s.glue) glue.push_back(r.name + " " + r.Text());
    m["glue"] = Texts(glue);
    if (!s.glueless.empty()) m["glueless"] = Texts(s.glueless);
  }
  return MapValue(std::move(m));
}

}  // namespace

wire::Expected<wire::Map> DnsTrace(const Env& env, std::string_view input) {
  auto q = ReadNameAndType(input, "A");
  if (!q) return BadInput(kId, q.error().message);
  auto roots = ReadRootHints(env.tools.rootHints);
  if (!roots) return std::unexpected(Prefixed(kId, roots.error()));
  const auto start = std::chrono::steady_clock::now();
  const Trace t = TraceFromRoot(env, *roots, q->name, q->type);
  wire::List steps;
  std::size_t referrals = 0;
  for (const TraceStep& s : t.steps) {
    referrals += !s.delegatedTo.empty();
    steps.push_back(stepJson(s));
  }
  wire::Map reply{{"name", Text(q->name)},
                  {"type", Text(q->type)},
                  {"root_hints", Text(env.tools.rootHints)},
                  {"steps", wire::Value::Of(std::move(steps))},
                  {"referrals", Number(static_cast<double>(referrals))},
                  {"answer", dns::RecordsJson(t.answer)},
                  {"complete", Bool(t.complete)},
                  {"total_ms", Number(MillisSince(start))}};
  std::string verdict;
  if (!t.problem.empty()) {
    reply["problem"] = Text(t.problem);
    verdict =
        "The trace stopped after " + Plural(t.steps.size(), "question") + ": " + t.problem + ".";
  } else {
    const TraceStep& last = t.steps.back();
    reply["rcode"] = Text(t.rcode);
    const std::string from = " from " + last.reply.host + " (" + last.reply.address + ")" +
                             (t.complete ? "" : ", without authority");
    if (t.rcode == "NXDOMAIN") {
      verdict = q->name + " does not exist: NXDOMAIN" + from;
    } else if (t.answer.empty()) {
      verdict = q->name + " has no " + q->type + " record: an empty answer" + from;
    } else {
      verdict = Plural(t.answer.size(), "record") + from;
    }
    verdict += ", after " + Plural(referrals, "referral") + " from the root.";
  }
  reply["verdict"] = Text(verdict);
  return reply;
}

}  // namespace service::tools
