#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/net/env.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::net::checks {

// `answer` when it says something about the name: NOERROR or NXDOMAIN. Any
// other rcode (SERVFAIL, REFUSED, ...) says nothing, so the name could not
// be looked up: it fails (kStatus) as "DNS query NAME TYPE: SERVFAIL". A
// query that got no answer fails as it did.
wire::Expected<dns::Answer> Conclusive(wire::Expected<dns::Answer> answer, std::string_view name,
                                       std::string_view type);

// One question to the resolver of `env`, read by Conclusive.
wire::Expected<dns::Answer> LookUp(const Env& env, std::string_view name, std::string_view type,
                                   dns::QueryFlags flags = {});

struct HostLookup {
  std::vector<std::string> addresses;  // A, then AAAA, in received order
  std::string alias;                   // where the host's CNAME points, if it is an alias
};

// The IPv4 and IPv6 addresses of `host`; empty when the host has none. Fails
// when neither query got NOERROR or NXDOMAIN: no answer, or an answer such as
// SERVFAIL (kStatus, the message naming it), which says nothing about the
// host's addresses.
wire::Expected<HostLookup> LookupHost(const Env& env, std::string_view host);
wire::Expected<std::vector<std::string>> HostAddresses(const Env& env, std::string_view host);

struct MxHost {
  int preference = 0;
  std::string host;
  std::vector<std::string> addresses;
  std::string alias;  // the CNAME target when the host is an alias (RFC 2181 10.3)
  std::string error;  // why its addresses could not be looked up
};

struct MxSet {
  std::string rcode;
  bool nullMx = false;        // the single "0 ." of RFC 7505: no mail accepted
  std::vector<MxHost> hosts;  // ordered by preference
};

// The MX hosts of `domain` with their addresses. Fails when the MX query got
// no answer or an rcode other than NOERROR and NXDOMAIN.
wire::Expected<MxSet> MxHosts(const Env& env, std::string_view domain);

// Whether `addresses` holds `address`, compared as addresses, so that two
// spellings of one IPv6 address agree: how a PTR name is forward-confirmed.
bool ContainsAddress(const std::vector<std::string>& addresses, std::string_view address);

// "4.3.2.1.in-addr.arpa" or the ip6.arpa nibble name of an address text;
// empty for a text that is not an address.
std::string ReverseName(std::string_view address);

wire::Value MxJson(const MxSet& mx);

}  // namespace service::net::checks
