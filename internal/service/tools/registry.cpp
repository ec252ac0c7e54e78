#include "service/tools/registry.h"

#include <array>

#include "protocol/parameter_key.h"
#include "service/tools/bin_iin.h"
#include "service/tools/cidr.h"
#include "service/tools/decimal_ip.h"
#include "service/tools/mac_oui.h"
#include "service/tools/mcc.h"
#include "service/tools/url_deobfuscate.h"

namespace service::tools {
namespace {

// Each tool takes its input under the key the desktop's tool dialog sends.
constexpr LocalTool tool(std::string_view id, ToolFn run) {
  return LocalTool{id, protocol::ParameterKey(id), run};
}

constexpr std::array kLocal{
    tool("cidr", &Cidr),
    tool("decimal-ip", &DecimalIP),
    tool("url-deobfuscate", &UrlDeobfuscate),
    tool("mac-oui", &MacOui),
    tool("bin-iin", &BinIin),
    tool("mcc", &Mcc),
};

}  // namespace

const LocalTool* FindLocal(std::string_view id) {
  for (const LocalTool& t : kLocal) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace service::tools
