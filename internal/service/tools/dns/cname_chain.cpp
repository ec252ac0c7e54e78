#include <chrono>
#include <set>

#include "protocol/words.h"
#include "service/net/checks/lookup.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "cname-chain";
namespace status = protocol::check_status;

// Hops followed before the chain counts as endless; resolvers give up
// sooner (8 to 16), so a chain past kLongChain already fails for some.
constexpr std::size_t kMaxHops = 16;
constexpr std::size_t kLongChain = 8;

// Where a chain that neither loops nor runs on ends: the addresses of its
// last name, and the verdict.
void judgeEnd(const Env& env, const std::string& name, const std::string& current,
              std::size_t length, wire::Map& reply) {
  reply["final_name"] = Text(current);
  auto last = checks::LookUp(env, current, "A");
  auto addrs = checks::HostAddresses(env, current);
  if (last) reply["final_rcode"] = Text(last->rcodeText);
  reply["addresses"] = addrs ? Texts(*addrs) : Texts({});
  if (!last || !addrs) {
    const wire::Error& e = !last ? last.error() : addrs.error();
    reply["error"] = Text(e.message);
    reply["status"] = Text(length == 0 ? status::kFail : status::kWarn);
    reply["verdict"] =
        Text("The addresses of " + current + " could not be looked up: " + e.message +
             (length == 0 ? "." : ", so where the chain ends is not known."));
    return;
  }
  const bool dangling = last->NxDomain();
  if (length == 0) {
    reply["status"] = Text(dangling ? status::kFail : status::kPass);
    reply["verdict"] =
        Text(dangling ? name + " does not exist (NXDOMAIN)."
                      : name + " is not an alias; it has " +
                            Plural(addrs ? addrs->size() : 0, "address") + " of its own.");
  } else if (dangling) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text("The chain ends at " + current +
                            ", which does not exist: a dangling alias, which whoever can claim " +
                            current + " could take over.");
  } else {
    const bool isLong = length > kLongChain;
    reply["status"] = Text(isLong ? status::kWarn : status::kPass);
    reply["verdict"] = Text(
        Plural(length, "hop") + " from " + name + " to " + current + ", with " +
        Plural(addrs ? addrs->size() : 0, "address") +
        (isLong ? "; over " + std::to_string(kLongChain) + " hops some resolvers give up" : "") +
        ".");
  }
}

}  // namespace

wire::Expected<wire::Map> CnameChain(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto name = ReadNameInput(input);
  if (!name) return BadInput(kId, name.error().message);
  wire::List hops;
  std::vector<std::string> path{*name};
  std::set<std::string> seen{*name};
  std::string current = *name, loopsTo, error;
  for (std::size_t i = 0; i < kMaxHops; ++i) {
    auto ans = checks::LookUp(env, current, "CNAME");
    if (!ans) {
      if (i == 0) return NotLookedUp(*name, ans.error(), start);
      error = ans.error().message;
      break;
    }
    const dns::Record* hop = nullptr;
    for (const dns::Record& r : ans->answer) {
      if (r.type == "CNAME" && r.name == current && !r.data.empty() && !hop) hop = &r;
    }
    if (!hop) break;
    const std::string target = hop->data[0];
    hops.push_back(
        MapValue({{"name", Text(current)}, {"target", Text(target)}, {"ttl", Number(hop->ttl)}}));
    path.push_back(target);
    if (!seen.insert(target).second) {
      loopsTo = target;
      break;
    }
    current = target;
  }
  const std::size_t length = hops.size();
  wire::Map reply{{"name", Text(*name)},
                  {"hops", wire::Value::Of(std::move(hops))},
                  {"length", Number(static_cast<double>(length))},
                  {"path", Texts(path)}};
  if (!loopsTo.empty()) {
    reply["loop"] = Bool(true);
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text("The CNAME chain loops: it comes back to " + loopsTo + " after " +
                            Plural(length, "hop") + ", so the name never resolves.");
    return reply;
  }
  if (!error.empty()) {
    reply["error"] = Text(error);
    reply["status"] = Text(status::kWarn);
    reply["verdict"] = Text("The chain could not be followed past " + current + ": " + error);
    return reply;
  }
  if (length == kMaxHops) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text("The chain is longer than " + std::to_string(kMaxHops) +
                            " hops; resolvers give up on it.");
    return reply;
  }
  judgeEnd(env, *name, current, length, reply);
  return reply;
}

}  // namespace service::tools
