#include "service/tools/registry.h"

#include <array>

#include "service/tools/bin_iin.h"
#include "service/tools/cidr.h"
#include "service/tools/decimal_ip.h"
#include "service/tools/mac_oui.h"
#include "service/tools/mcc.h"
#include "service/tools/url_deobfuscate.h"

namespace service::tools {
namespace {

// The keys are the ones the desktop's tool dialog sends for these IDs.
constexpr std::array kLocal{
    LocalTool{"cidr", "cidr", &Cidr},
    LocalTool{"decimal-ip", "ip", &DecimalIP},
    LocalTool{"url-deobfuscate", "url", &UrlDeobfuscate},
    LocalTool{"mac-oui", "mac", &MacOui},
    LocalTool{"bin-iin", "bin", &BinIin},
    LocalTool{"mcc", "mcc", &Mcc},
};

}  // namespace

const LocalTool* FindLocal(std::string_view id) {
  for (const LocalTool& t : kLocal) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

}  // namespace service::tools
