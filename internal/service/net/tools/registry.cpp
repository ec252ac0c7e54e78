#include <array>

#include "protocol/parameter_key.h"
#include "service/net/tools/net_tools.h"

namespace service::net::tools {
namespace {

// Each tool takes its input under the key the desktop's tool dialog sends.
constexpr NetTool tool(std::string_view id, NetToolFn run) {
  return NetTool{id, protocol::ParameterKey(id), run};
}

constexpr std::array kTools{
    tool("dns-lookup", &DnsLookup), tool("spf", &Spf),
    tool("dmarc", &Dmarc),          tool("dnsbl", &Dnsbl),
    tool("ssl-exam", &SslExam),     tool("website-headers", &WebsiteHeaders),
};

}  // namespace

std::span<const NetTool> NetTools() { return kTools; }

const NetTool* FindNet(std::string_view id) {
  for (const NetTool& t : kTools) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace service::net::tools
