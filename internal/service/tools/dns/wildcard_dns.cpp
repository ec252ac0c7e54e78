#include <chrono>
#include <optional>
#include <random>
#include <set>

#include "protocol/words.h"
#include "service/net/checks/lookup.h"
#include "service/net/dns/record_json.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"
#include "text/hex.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "wildcard-dns";
namespace status = protocol::check_status;
constexpr int kProbes = 2;  // random names asked; two that agree show the wildcard is steady

// A label nobody would register: "vlm-" and 16 random hexadecimal digits.
std::string randomLabel() {
  std::random_device seed;
  std::mt19937_64 gen(seed());
  std::string out = "vlm-";
  for (int i = 0; i < 16; ++i) out += text::HexDigit(static_cast<unsigned>(gen()));
  return out;
}

}  // namespace

wire::Expected<wire::Map> WildcardDns(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto domain = ReadNameInput(input);
  if (!domain) return BadInput(kId, domain.error().message);
  wire::List probes;
  std::set<std::string> answers;
  int answering = 0;
  std::optional<wire::Error> unknown;  // a question that got no conclusive answer
  for (int i = 0; i < kProbes; ++i) {
    const std::string name = randomLabel() + "." + *domain;
    wire::Map m{{"name", Text(name)}};
    std::vector<dns::Record> got;
    bool looked = false;
    for (const char* type : {"A", "AAAA", "MX", "TXT"}) {
      auto ans = checks::LookUp(env, name, type);
      if (!ans) {
        if (i == 0 && !looked && std::string_view(type) == "A")
          return NotLookedUp("A name under " + *domain, ans.error(), start);
        m["error"] = Text(ans.error().message);
        if (!unknown) unknown = ans.error();
        continue;
      }
      looked = true;
      m[std::string("rcode_") + type] = Text(ans->rcodeText);
      if (ans->NxDomain()) break;  // the name does not exist for any type
      for (const dns::Record& r : ans->answer) got.push_back(r);
    }
    std::string key;
    for (const dns::Record& r : got) key += r.type + " " + r.Text() + "\n";
    if (!got.empty()) {
      ++answering;
      answers.insert(key);
    }
    m["records"] = dns::RecordsJson(got);
    probes.push_back(MapValue(std::move(m)));
  }
  wire::Map reply{{"domain", Text(*domain)}, {"probes", wire::Value::Of(std::move(probes))}};
  if (answering == 0 && unknown) {
    // A question left unanswered may be the one a wildcard would answer.
    reply["error"] = Text(unknown->message);
    reply["status"] = Text(status::kWarn);
    reply["verdict"] =
        Text("Whether " + *domain + " has a wildcard is not known: " + unknown->message +
             " (could not be looked up).");
    return reply;
  }
  if (answering == 0) {
    reply["wildcard"] = Bool(false);
    reply["status"] = Text(status::kPass);
    reply["verdict"] =
        Text("No wildcard: names that do not exist under " + *domain + " get no records.");
    return reply;
  }
  reply["wildcard"] = Bool(true);
  if (auto star = env.resolver.Query("*." + *domain, "A"))
    reply["wildcard_records"] = dns::RecordsJson(star->answer);
  reply["consistent"] = Bool(answering == kProbes && answers.size() == 1);
  reply["status"] = Text(status::kWarn);
  reply["verdict"] = Text(*domain + " answers for names that do not exist (" +
                          std::to_string(answering) + " of " + std::to_string(kProbes) +
                          " random names got records): typing errors and made-up hosts resolve, "
                          "and mail to them may be accepted.");
  return reply;
}

}  // namespace service::tools
