#pragma once

#include <span>
#include <string_view>

#include "service/net/env.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::net::tools {

// The network tools. Each takes the one input text of the tool request and
// returns the reply's members, or an error whose message starts with the
// tool's ID ("spf: ..."). Errors are the caller's fault (bad input: 400) or
// an egress refusal (egress::IsRefusal: 403); a DNS server or a web site
// that does not answer is an error too. Any thread; they block on the network.
wire::Expected<wire::Map> DnsLookup(const Env& env, std::string_view domain);
wire::Expected<wire::Map> Spf(const Env& env, std::string_view domain);
wire::Expected<wire::Map> Dmarc(const Env& env, std::string_view domain);
wire::Expected<wire::Map> Dnsbl(const Env& env, std::string_view ip);
wire::Expected<wire::Map> SslExam(const Env& env, std::string_view target);
wire::Expected<wire::Map> WebsiteHeaders(const Env& env, std::string_view target);

using NetToolFn = wire::Expected<wire::Map> (*)(const Env& env, std::string_view input);

// A network tool: its ID, the request member that carries its input (the
// tool's protocol::ParameterKey, the one the desktop sends), and its function.
struct NetTool {
  std::string_view id;
  std::string_view key;
  NetToolFn run;
};

// Every network tool, and the one with exactly this ID (nullptr if none). Any thread.
std::span<const NetTool> NetTools();
const NetTool* FindNet(std::string_view id);

}  // namespace service::net::tools
