#include "service/net/dns/dnssec_json.h"

#include "service/net/dns/record_json.h"

namespace service::net::dns {
namespace {

wire::Value text(std::string_view s) { return wire::Value::Text(std::string(s)); }

wire::Value tags(const std::vector<std::uint16_t>& tags) {
  wire::List l;
  for (const auto t : tags) l.push_back(wire::Value::Number(t));
  return wire::Value::Of(std::move(l));
}

}  // namespace

wire::Value SignatureJson(const SignatureCheck& s) {
  return wire::Value::Of(wire::Map{{"key_tag", wire::Value::Number(s.keyTag)},
                                   {"algorithm", wire::Value::Number(s.algorithm)},
                                   {"signer", text(s.signer)},
                                   {"inception", text(s.inception)},
                                   {"expiration", text(s.expiration)},
                                   {"result", text(s.result)}});
}

wire::Value RRsetCheckJson(const RRsetCheck& c) {
  wire::List sigs;
  for (const SignatureCheck& s : c.signatures) sigs.push_back(SignatureJson(s));
  wire::Map m{{"name", text(c.name)},
              {"type", text(c.type)},
              {"rcode", text(c.rcode)},
              {"records", RecordsJson(c.records)},
              {"signatures", wire::Value::Of(std::move(sigs))},
              {"security", text(SecurityWord(c.security))},
              {"resolver_servfail", wire::Value::Bool(c.resolverServfail)},
              {"authenticated", wire::Value::Bool(c.authenticated)}};
  if (c.denial) {
    m["denial"] = wire::Value::Bool(true);
    m["proof"] = RecordsJson(c.proof);
  }
  if (!c.problem.empty()) m["problem"] = text(c.problem);
  return wire::Value::Of(std::move(m));
}

wire::Value ChainJson(const Chain& c) {
  wire::List steps;
  for (const ChainStep& s : c.steps) {
    wire::Map m{{"zone", text(s.zone)},
                {"anchored", wire::Value::Bool(s.anchored)},
                {"ds", RecordsJson(s.ds)},
                {"key_tags", tags(s.keyTags)},
                {"named_key_tags", tags(s.namedKeyTags)},
                {"dnskey_check", RRsetCheckJson(s.keyCheck)},
                {"security", text(SecurityWord(s.security))}};
    if (!s.anchored) {
      m["parent"] = text(s.parent);
      m["ds_check"] = RRsetCheckJson(s.dsCheck);
    }
    if (!s.problem.empty()) m["problem"] = text(s.problem);
    steps.push_back(wire::Value::Of(std::move(m)));
  }
  wire::Map m{{"zone", text(c.zone)},
              {"anchor", text(c.anchor)},
              {"security", text(SecurityWord(c.security))},
              {"steps", wire::Value::Of(std::move(steps))}};
  if (!c.problem.empty()) m["problem"] = text(c.problem);
  return wire::Value::Of(std::move(m));
}

}  // namespace service::net::dns
