#include <array>

#include "service/net/tools/net_tools.h"

namespace service::net::tools {
namespace {

constexpr std::array kTools{
    NetTool{"dns-lookup", "domain", &DnsLookup},
    NetTool{"spf", "domain", &Spf},
    NetTool{"dmarc", "domain", &Dmarc},
    NetTool{"dnsbl", "ip", &Dnsbl},
    NetTool{"ssl-exam", "target", &SslExam},
    NetTool{"website-headers", "target", &WebsiteHeaders},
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
