#pragma once

#include "service/net/dns/dnssec.h"
#include "service/net/dns/dnssec_chain.h"
#include "wire/object.h"

namespace service::net::dns {

// The DNSSEC facts as reply or evidence JSON (lower snake case members):
// a signature's "key_tag", "algorithm", "signer", "inception", "expiration",
// "result"; an RRset check's "name", "type", "rcode", "records", "signatures",
// "denial" (with its "proof"), "security", "problem", "resolver_servfail",
// "authenticated"; a chain's "zone", "anchor", "security", "problem" and
// "steps" (each with "zone", "parent", "anchored", "ds", "ds_check",
// "key_tags", "named_key_tags", "dnskey_check", "security", "problem").
wire::Value SignatureJson(const SignatureCheck& s);
wire::Value RRsetCheckJson(const RRsetCheck& c);
wire::Value ChainJson(const Chain& c);

}  // namespace service::net::dns
