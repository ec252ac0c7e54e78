#include "service/tools/reference/rdap_client.h"

#include <chrono>
#include <map>
#include <mutex>

#include "service/net/egress/http_fetch.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dates.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/whois_client.h"
#include "service/tools/web/redirect_walk.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::chrono::hours kBootstrapLife{24};
constexpr std::size_t kMaxRdapBody = 1024 * 1024;

struct Cached {
  std::chrono::steady_clock::time_point fetched;
  wire::Value json;
};

// The bootstrap file at `url`, from memory when it is less than a day old.
wire::Expected<wire::Value> bootstrap(const Env& env, const std::string& url,
                                      const Budget& budget) {
  static std::mutex mu;
  static std::map<std::string, Cached> cache;
  {
    std::lock_guard lock(mu);
    auto it = cache.find(url);
    if (it != cache.end() && std::chrono::steady_clock::now() - it->second.fetched < kBootstrapLife)
      return it->second.json;
  }
  auto o = WebFetchOptions(env, budget);
  o.maxBody = kMaxRdapBody;
  auto r = egress::Fetch(env.resolver, url, env.egress, o);
  if (!r) return std::unexpected(wire::Wrap("bootstrap file " + url + ": ", r.error()));
  if (r->status != 200) {
    return wire::Fail(wire::ErrorKind::kStatus, "bootstrap file " + url + ": " + r->statusLine);
  }
  auto json = ReadJson(r->body);
  if (!json || json->kind() != wire::Value::Kind::kMap || !json->asMap().contains("services")) {
    return wire::Fail(wire::ErrorKind::kSyntax, "bootstrap file " + url + " holds no services");
  }
  std::lock_guard lock(mu);
  cache[url] = Cached{std::chrono::steady_clock::now(), *json};
  return *json;
}

const wire::Value* member(const wire::Value& v, std::string_view key) {
  if (v.kind() != wire::Value::Kind::kMap) return nullptr;
  auto it = v.asMap().find(key);
  return it == v.asMap().end() ? nullptr : &it->second;
}

std::string textOf(const wire::Value* v) {
  return v && v->kind() == wire::Value::Kind::kText ? v->asText() : "";
}

std::vector<std::string> textsOf(const wire::Value* v) {
  std::vector<std::string> out;
  if (!v || v->kind() != wire::Value::Kind::kList) return out;
  for (const wire::Value& e : v->asList()) {
    if (e.kind() == wire::Value::Kind::kText) out.push_back(e.asText());
  }
  return out;
}

// How well bootstrap entry `entry` covers the target: the length of the
// matched suffix or prefix, or -1.
int matchLength(const LookupTarget& t, const std::string& entry) {
  if (t.kind == LookupTarget::Kind::kDomain) {
    const std::string e = text::AsciiLower(entry);
    if (t.text == e || t.text.ends_with("." + e)) return static_cast<int>(e.size());
    return -1;
  }
  if (t.kind == LookupTarget::Kind::kAsn) {
    const auto dash = entry.find('-');
    const std::uint32_t lo = static_cast<std::uint32_t>(std::strtoul(entry.c_str(), nullptr, 10));
    const std::uint32_t hi =
        dash == std::string::npos
            ? lo
            : static_cast<std::uint32_t>(std::strtoul(entry.c_str() + dash + 1, nullptr, 10));
    return t.asn >= lo && t.asn <= hi ? 1 : -1;
  }
  const auto slash = entry.find('/');
  const auto net = egress::Address::Parse(entry.substr(0, slash));
  if (!net || net->v6 != t.address.v6) return -1;
  const int bits =
      slash == std::string::npos ? (net->v6 ? 128 : 32) : std::atoi(entry.c_str() + slash + 1);
  for (int i = 0; i < bits; ++i) {
    const auto byte = static_cast<std::size_t>(i / 8);
    const int mask = 0x80 >> (i % 8);
    if ((net->bytes[byte] & mask) != (t.address.bytes[byte] & mask)) return -1;
  }
  return bits;
}

// The base URL of the service covering `t`, https preferred.
std::string serviceFor(const wire::Value& file, const LookupTarget& t) {
  const wire::Value* services = member(file, "services");
  if (!services || services->kind() != wire::Value::Kind::kList) return "";
  int best = -1;
  std::string url;
  for (const wire::Value& s : services->asList()) {
    if (s.kind() != wire::Value::Kind::kList || s.asList().size() < 2) continue;
    const auto entries = textsOf(&s.asList()[0]);
    const auto urls = textsOf(&s.asList()[1]);
    if (urls.empty()) continue;
    for (const std::string& e : entries) {
      const int m = matchLength(t, e);
      if (m <= best) continue;
      best = m;
      url = urls.front();
      for (const std::string& u : urls) {
        if (text::AsciiLower(u).starts_with("https://")) url = u;
      }
    }
  }
  if (!url.empty() && url.back() != '/') url += '/';
  return url;
}

std::string vcardName(const wire::Value& entity) {
  const wire::Value* card = member(entity, "vcardArray");
  if (!card || card->kind() != wire::Value::Kind::kList || card->asList().size() < 2) return "";
  const wire::Value& props = card->asList()[1];
  if (props.kind() != wire::Value::Kind::kList) return "";
  for (const wire::Value& p : props.asList()) {
    if (p.kind() != wire::Value::Kind::kList || p.asList().size() < 4) continue;
    const auto& l = p.asList();
    if (l[0].kind() == wire::Value::Kind::kText && l[0].asText() == "fn" &&
        l[3].kind() == wire::Value::Kind::kText)
      return l[3].asText();
  }
  return "";
}

}  // namespace

wire::Expected<RdapAnswer> AskRdap(const Env& env, const LookupTarget& target,
                                   const Budget& budget) {
  const char* file = target.kind == LookupTarget::Kind::kDomain ? "dns.json"
                     : target.kind == LookupTarget::Kind::kAsn  ? "asn.json"
                     : target.address.v6                        ? "ipv6.json"
                                                                : "ipv4.json";
  auto boot = bootstrap(env, env.tools.rdapBootstrapUrl + file, budget);
  if (!boot) return std::unexpected(boot.error());
  const std::string base = serviceFor(*boot, target);
  if (base.empty()) {
    return wire::Fail(wire::ErrorKind::kNoAnswer,
                      "no RDAP service is listed for " + target.text + " in " + file);
  }
  const char* kind = target.kind == LookupTarget::Kind::kDomain ? "domain/"
                     : target.kind == LookupTarget::Kind::kAsn  ? "autnum/"
                                                                : "ip/";
  RdapAnswer a;
  a.url = base + kind + target.text;
  auto o = WebFetchOptions(env, budget);
  o.maxBody = kMaxRdapBody;
  o.headers = {"Accept: application/rdap+json, application/json"};
  auto r = egress::Fetch(env.resolver, a.url, env.egress, o);
  if (!r) return std::unexpected(r.error());
  a.status = r->status;
  a.finalUrl = r->finalUrl;
  if (r->status == 404) return a;
  if (r->status != 200) return wire::Fail(wire::ErrorKind::kStatus, a.url + ": " + r->statusLine);
  auto json = ReadJson(r->body);
  if (!json || json->kind() != wire::Value::Kind::kMap) {
    return wire::Fail(wire::ErrorKind::kSyntax, a.url + ": the answer is not a JSON object");
  }
  a.json = std::move(*json);
  return a;
}

wire::Map ReduceRdap(const wire::Value& json) {
  wire::Map out;
  for (const char* key :
       {"objectClassName", "handle", "ldhName", "unicodeName", "name", "type", "country",
        "startAddress", "endAddress", "ipVersion", "parentHandle", "port43"}) {
    if (const std::string v = textOf(member(json, key)); !v.empty()) out[key] = Text(v);
  }
  for (const char* key : {"startAutnum", "endAutnum"}) {
    if (const wire::Value* v = member(json, key); v && v->kind() == wire::Value::Kind::kNumber)
      out[key] = *v;
  }
  if (auto s = textsOf(member(json, "status")); !s.empty()) out["status"] = Texts(s);
  wire::Map events;
  if (const wire::Value* ev = member(json, "events");
      ev && ev->kind() == wire::Value::Kind::kList) {
    for (const wire::Value& e : ev->asList()) {
      const std::string action = textOf(member(e, "eventAction"));
      const std::string date = textOf(member(e, "eventDate"));
      if (!action.empty() && !date.empty()) events[action] = Text(date);
    }
  }
  if (!events.empty()) out["events"] = MapValue(std::move(events));
  std::vector<std::string> ns;
  if (const wire::Value* n = member(json, "nameservers");
      n && n->kind() == wire::Value::Kind::kList) {
    for (const wire::Value& e : n->asList()) {
      if (std::string name = text::AsciiLower(textOf(member(e, "ldhName"))); !name.empty())
        ns.push_back(name);
    }
  }
  if (!ns.empty()) out["name_servers"] = Texts(ns);
  wire::Map roles;
  if (const wire::Value* ents = member(json, "entities");
      ents && ents->kind() == wire::Value::Kind::kList) {
    for (const wire::Value& e : ents->asList()) {
      std::string name = vcardName(e);
      if (name.empty()) name = textOf(member(e, "handle"));
      if (name.empty()) continue;
      for (const std::string& role : textsOf(member(e, "roles"))) {
        if (!roles.contains(role)) roles[role] = Text(name);
      }
    }
  }
  if (!roles.empty()) out["entities"] = MapValue(std::move(roles));
  if (const wire::Value* c = member(json, "cidr0_cidrs");
      c && c->kind() == wire::Value::Kind::kList) {
    std::vector<std::string> cidrs;
    for (const wire::Value& e : c->asList()) {
      std::string p = textOf(member(e, "v4prefix"));
      if (p.empty()) p = textOf(member(e, "v6prefix"));
      const wire::Value* len = member(e, "length");
      if (!p.empty() && len && len->kind() == wire::Value::Kind::kNumber)
        cidrs.push_back(p + "/" + std::to_string(static_cast<int>(len->asNumber())));
    }
    if (!cidrs.empty()) out["cidrs"] = Texts(cidrs);
  }
  return out;
}

Registration FindRegistration(const Env& env, const std::string& domain, const Budget& budget) {
  Registration reg;
  LookupTarget t;
  t.text = domain;
  auto rdap = AskRdap(env, t, budget);
  if (!rdap) {
    reg.errors.push_back("rdap: " + rdap.error().message);
  } else if (rdap->status == 404) {
    reg.errors.push_back("rdap: " + rdap->url + " does not know the domain (404)");
  } else {
    const wire::Map reduced = ReduceRdap(rdap->json);
    if (auto ev = reduced.find("events"); ev != reduced.end()) {
      if (auto it = ev->second.asMap().find("registration"); it != ev->second.asMap().end()) {
        reg.createdText = it->second.asText();
        reg.created = ParseDate(reg.createdText);
        reg.source = "rdap";
        reg.sourceServer = rdap->finalUrl;
        if (reg.created) return reg;
      }
    }
    reg.errors.push_back("rdap: no registration event");
  }
  if (budget.Over()) return reg;
  auto chain = AskWhois(env, domain, budget);
  if (!chain) {
    reg.errors.push_back("whois: " + chain.error().message);
    return reg;
  }
  if (NotRegistered(*chain)) {
    reg.unregistered = true;
    reg.sourceServer = chain->answers.back().server;
    reg.errors.push_back("whois: " + reg.sourceServer + " has no record of " + domain);
    return reg;
  }
  const wire::Map fields = WhoisFields(*chain);
  auto it = fields.find("created");
  if (it == fields.end()) {
    reg.errors.push_back("whois: no creation date in the answer");
    return reg;
  }
  reg.createdText = it->second.asText();
  reg.created = ParseDate(reg.createdText);
  reg.source = "whois";
  reg.sourceServer = chain->answers.back().server;
  if (!reg.created) reg.errors.push_back("whois: \"" + reg.createdText + "\" is not a date");
  return reg;
}

}  // namespace service::tools
