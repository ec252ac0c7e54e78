#pragma once

#include <string_view>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"
#include "wire/object.h"

// The DNS tools: each takes the one input text of its request and returns
// the reply's members ("verdict" first to read, then what was looked at),
// or an error whose message starts with the tool's ID. Any thread; they
// block on the network within the run's DNS budget.
namespace service::tools {

wire::Expected<wire::Map> ReverseDns(const Env& env, std::string_view input);
wire::Expected<wire::Map> DnsTrace(const Env& env, std::string_view input);
wire::Expected<wire::Map> NsCheck(const Env& env, std::string_view input);
wire::Expected<wire::Map> SoaCheck(const Env& env, std::string_view input);
wire::Expected<wire::Map> DnssecValidate(const Env& env, std::string_view input);
wire::Expected<wire::Map> CaaLookup(const Env& env, std::string_view input);
wire::Expected<wire::Map> TxtLookup(const Env& env, std::string_view input);
wire::Expected<wire::Map> SrvLookup(const Env& env, std::string_view input);
wire::Expected<wire::Map> CnameChain(const Env& env, std::string_view input);
wire::Expected<wire::Map> WildcardDns(const Env& env, std::string_view input);
wire::Expected<wire::Map> DnsPropagation(const Env& env, std::string_view input);
wire::Expected<wire::Map> ZoneTransfer(const Env& env, std::string_view input);
wire::Expected<wire::Map> OpenResolver(const Env& env, std::string_view input);

wire::Expected<wire::Map> DnsLookup(const Env& env, std::string_view domain);

}  // namespace service::tools
