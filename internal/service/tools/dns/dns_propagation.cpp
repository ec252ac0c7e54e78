#include <algorithm>
#include <map>
#include <thread>

#include "service/net/checks/lookup.h"
#include "service/net/dns/record_json.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "dns-propagation";

struct Asked {
  const PublicResolver* resolver;
  double millis = 0;
  wire::Expected<dns::Answer> answer = wire::Fail("not asked");
};

// The answer as a comparable text: rcode and the sorted rdata of the type
// asked for (TTLs left out, which count down differently everywhere).
std::string fingerprint(const dns::Answer& a, const std::string& type) {
  std::vector<std::string> values;
  for (const dns::Record& r : a.OfType(type)) values.push_back(r.Text());
  std::sort(values.begin(), values.end());
  std::string out = a.rcodeText;
  for (const std::string& v : values) out += " | " + v;
  return out;
}

}  // namespace

wire::Expected<wire::Map> DnsPropagation(const Env& env, std::string_view input) {
  auto q = ReadNameAndType(input, "A");
  if (!q) return BadInput(kId, q.error().message);
  const auto& list = env.tools.resolvers;
  if (list.empty()) {
    return wire::Fail(std::string(kId) + ": no resolvers are configured to compare (--resolvers)");
  }
  std::vector<Asked> asked(list.size());
  {
    // Every resolver at once: the slowest one, not the sum, bounds the run.
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < list.size(); ++i) {
      workers.emplace_back([&, i] {
        Asked& a = asked[i];
        a.resolver = &list[i];
        auto server = dns::ParseServer(list[i].server);
        if (!server) {
          a.answer = std::unexpected(server.error());
          return;
        }
        const auto start = std::chrono::steady_clock::now();
        // DO set: a validating resolver says AD only to an asker that
        // understands DNSSEC (RFC 6840 5.7). A REFUSED or SERVFAIL is no
        // answer to compare.
        a.answer = checks::Conclusive(
            env.resolver.QueryAt(server->first, server->second, q->name, q->type, {.dnssec = true}),
            q->name, q->type);
        a.millis = MillisSince(start);
      });
    }
  }
  std::map<std::string, std::vector<std::string>> groups;  // fingerprint -> operators
  wire::List rows;
  std::vector<std::string> silent;
  for (const Asked& a : asked) {
    wire::Map m{{"resolver", Text(a.resolver->server)},
                {"operator", Text(a.resolver->operatorName)},
                {"region", Text(a.resolver->region)}};
    if (!a.answer) {
      m["error"] = Text(a.answer.error().message);
      silent.push_back(a.resolver->operatorName);
    } else {
      m["time_ms"] = Number(a.millis);
      m["rcode"] = Text(a.answer->rcodeText);
      m["records"] = dns::RecordsJson(a.answer->OfType(q->type));
      m["authenticated"] = Bool(a.answer->authenticated);
      groups[fingerprint(*a.answer, q->type)].push_back(a.resolver->operatorName);
    }
    rows.push_back(MapValue(std::move(m)));
  }
  wire::List answers;
  for (const auto& [key, who] : groups) {
    answers.push_back(MapValue({{"answer", Text(key)}, {"resolvers", Texts(who)}}));
  }
  wire::Map reply{{"name", Text(q->name)},
                  {"type", Text(q->type)},
                  {"resolvers", wire::Value::Of(std::move(rows))},
                  {"distinct_answers", wire::Value::Of(std::move(answers))},
                  {"agree", Bool(groups.size() == 1 && silent.empty())}};
  if (!silent.empty()) reply["no_answer"] = Texts(silent);
  const std::size_t answered = list.size() - silent.size();
  std::string verdict;
  if (answered == 0) {
    verdict = "None of the " + Plural(list.size(), "resolver") +
              " answered: " + asked.front().answer.error().message + ".";
  } else if (groups.size() == 1) {
    verdict = "All " + Plural(answered, "resolver") +
              " that answered agree: " + groups.begin()->first + ".";
  } else {
    verdict = "The " + Plural(answered, "resolver") + " that answered give " +
              Plural(groups.size(), "different answer") +
              ": the change has not reached every "
              "cache yet, or the zone answers differently by place.";
  }
  if (!silent.empty() && answered > 0)
    verdict += " " + Plural(silent.size(), "resolver") + " gave no answer.";
  reply["verdict"] = Text(verdict);
  return reply;
}

}  // namespace service::tools
