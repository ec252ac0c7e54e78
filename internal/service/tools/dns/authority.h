#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "service/net/egress/address.h"
#include "service/net/env.h"
#include "service/tools/dns/root_hints.h"
#include "service/tools/net_names.h"
#include "wire/object.h"

namespace service::tools {

// One question put to one server directly (RD clear), or why it was not.
struct ServerReply {
  std::string host;  // the server's name, or its address when it has none
  std::string address;
  double millis = 0;
  std::optional<dns::Answer> answer{};  // empty when it was not asked or did not answer
  std::string error{};                  // why there is no answer
  bool refused = false;                 // the egress filter kept the address from being asked
};

// Asks `address` (on env.authoritativePort) for `name` and `type` without
// recursion, unless the egress filter refuses the address. Any thread.
ServerReply AskServer(const Env& env, std::string_view host, std::string_view address,
                      std::string_view name, std::string_view type);

// Whether the reply is an authoritative NOERROR answer.
bool Authoritative(const ServerReply& r);

// The name servers of `zone` as the resolver gives them (NS, then A and AAAA
// of each host; a host whose addresses could not be found keeps none).
// Fails when the NS query got no answer, or an answer other than NOERROR
// (kStatus). Any thread.
wire::Expected<std::vector<NameServer>> ZoneServers(const Env& env, std::string_view zone);

// Where a name sits: `apex` is the zone that holds it (the owner of the SOA
// that answers for it). Fails when no SOA came with the answer (kStatus) or
// no conclusive answer came (checks::Conclusive). Any thread.
struct ZoneOf {
  std::string apex;
  std::string rcode;  // of the name's own SOA query
  std::string alias;  // where the name's CNAME points, if it is an alias
};
wire::Expected<ZoneOf> FindZoneOf(const Env& env, std::string_view name);

// The zone a zone tool (ns-check, soa-check) looks at for its input: the
// zone that holds the name. `reply` starts the tool's reply with "name",
// "zone" and, when the name is not a zone's apex, a "note". `done` is set
// and `reply` complete ("status" fail and "verdict") when there is no zone
// to check: the name does not exist, it is an alias (CNAME) for a name of
// another zone, as the audit's SOA check fails it, or its zone could not be
// looked up. Fails on bad input (kInvalidInput); messages start with `id`.
// Any thread.
struct ZoneQuestion {
  std::string name;
  std::string zone;
  wire::Map reply;
  bool done = false;
};
wire::Expected<ZoneQuestion> ReadZoneQuestion(std::string_view id, const Env& env,
                                              std::string_view input);

// A reply as JSON: "server", "address", "time_ms", and "rcode",
// "authoritative" or "error".
wire::Map ServerReplyJson(const ServerReply& r);

// An address text as an address, an IPv4-mapped one (::ffff:a.b.c.d) as its
// IPv4 address; nullopt for a text that is no address.
std::optional<egress::Address> ParseUnmapped(std::string_view address);

// "2001:db8:5::/48" or "192.0.2.0/24": the network an address belongs to
// for the question whether name servers share one; empty for no address.
std::string NetworkOf(std::string_view address);

}  // namespace service::tools
