#include "service/tools/dns/delegation.h"

#include <set>

#include "service/net/checks/lookup.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

// Whether `name` is `zone` or under it; every name is under the root ("").
bool under(std::string_view name, std::string_view zone) {
  if (zone.empty() || name == zone) return true;
  return name.size() > zone.size() && name.ends_with(zone) &&
         name[name.size() - zone.size() - 1] == '.';
}

std::string shown(const std::string& zone) { return zone.empty() ? "." : zone; }

// The servers a referral points to: its NS hosts with the glue addresses of
// the answer, IPv4 first, or what the resolver finds for a host without glue.
std::vector<NameServer> referralServers(const Env& env, TraceStep& step) {
  std::vector<NameServer> out;
  for (const dns::Record& ns : step.ns) {
    if (ns.data.empty()) continue;
    NameServer s{ns.data[0], {}};
    for (const char* type : {"A", "AAAA"}) {
      for (const dns::Record& g : step.glue) {
        if (g.type == type && g.name == s.name && !g.data.empty()) s.addresses.push_back(g.data[0]);
      }
    }
    out.push_back(std::move(s));
  }
  for (NameServer& s : out) {
    if (!s.addresses.empty()) continue;
    step.glueless.push_back(s.name);
    if (auto found = checks::HostAddresses(env, s.name)) s.addresses = *found;
  }
  return out;
}

// Asks the zone's servers in turn until one answers with something usable,
// each question a step of `t`; false when none did.
bool askZone(const Env& env, const std::vector<NameServer>& servers, const std::string& zone,
             const std::string& current, std::string_view type, Trace& t) {
  for (const NameServer& s : servers) {
    for (const std::string& address : s.addresses) {
      TraceStep step{
          .zone = zone, .name = current, .reply = AskServer(env, s.name, address, current, type)};
      const bool ok =
          step.reply.answer && (step.reply.answer->Ok() || step.reply.answer->NxDomain());
      t.steps.push_back(std::move(step));
      if (ok) return true;
      if (t.steps.size() >= kMaxTraceSteps) return false;
    }
  }
  return false;
}

// The trace ends on this answer, complete when it is authoritative.
void endOn(Trace& t, const dns::Answer& a) {
  t.rcode = a.rcodeText;
  t.complete = a.authoritative;
}

// The zone a referral points to, with its NS records into `step`; empty
// when the answer is no referral.
std::string referralCut(const dns::Answer& a, TraceStep& step) {
  std::string cut;
  for (const dns::Record& r : a.authority) {
    if (r.type != "NS") continue;
    if (cut.empty()) cut = r.name;
    if (r.name == cut) step.ns.push_back(r);
  }
  return cut;
}

}  // namespace

Trace TraceFromRoot(const Env& env, const std::vector<NameServer>& roots, std::string_view name,
                    std::string_view type) {
  Trace t;
  std::string current(name), zone;
  std::vector<NameServer> servers = roots;
  std::set<std::string> aliases{current};
  while (t.steps.size() < kMaxTraceSteps) {
    if (!askZone(env, servers, zone, current, type, t)) {
      t.problem = servers.empty() ? "the referral to " + shown(zone) + " names no server"
                                  : "no server of " + shown(zone) + " gave an answer";
      return t;
    }
    TraceStep& step = t.steps.back();
    const dns::Answer& a = *step.reply.answer;
    if (a.NxDomain()) {
      endOn(t, a);
      return t;
    }
    std::string alias;
    bool answered = false;
    for (const dns::Record& r : a.answer) {
      t.answer.push_back(r);
      if (r.type == type) answered = true;
      if (r.type == "CNAME" && !r.data.empty()) alias = r.data[0];
    }
    if (answered || (!alias.empty() && type == "CNAME")) {
      endOn(t, a);
      return t;
    }
    if (!alias.empty()) {
      // An alias is resolved like any other name: from the root.
      if (!aliases.insert(alias).second) {
        t.problem = "the CNAME chain loops back to " + alias;
        return t;
      }
      current = alias;
      zone.clear();
      servers = roots;
      continue;
    }
    const std::string cut = referralCut(a, step);
    if (cut.empty()) {
      // No referral and no record: the name exists without the type.
      endOn(t, a);
      return t;
    }
    if (cut == zone || !under(cut, zone) || !under(current, cut)) {
      t.problem = "the server of " + shown(zone) + " at " + step.reply.address + " refers to " +
                  shown(cut) + ", which does not lead closer to " + current;
      return t;
    }
    step.delegatedTo = cut;
    for (const dns::Record& r : a.additional) {
      if (r.type == "A" || r.type == "AAAA") step.glue.push_back(r);
    }
    servers = referralServers(env, step);
    zone = cut;
  }
  t.problem = "gave up after " + std::to_string(kMaxTraceSteps) + " questions";
  return t;
}

}  // namespace service::tools
