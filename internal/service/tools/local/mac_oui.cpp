#include "service/tools/local/mac_oui.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "service/tools/local/ip.h"
#include "service/tools/local/local_tool.h"
#include "text/ascii_case.h"
#include "text/hex.h"

namespace service::tools {
namespace {

struct Oui {
  std::uint32_t prefix;
  std::string_view vendor;
};

// An excerpt of the IEEE MA-L registry: a few well-known assignments.
constexpr std::array kOuis{
    Oui{0x00000C, "Cisco Systems, Inc"},
    Oui{0x00005E, "ICANN, IANA Department"},
    Oui{0x0003FF, "Microsoft Corporation"},
    Oui{0x000393, "Apple, Inc."},
    Oui{0x00044B, "NVIDIA"},
    Oui{0x000569, "VMware, Inc."},
    Oui{0x00090F, "Fortinet, Inc."},
    Oui{0x000A95, "Apple, Inc."},
    Oui{0x000C29, "VMware, Inc."},
    Oui{0x000C42, "Routerboard.com"},
    Oui{0x000DB9, "PC Engines GmbH"},
    Oui{0x00155D, "Microsoft Corporation"},
    Oui{0x00163E, "Xensource, Inc."},
    Oui{0x001788, "Philips Lighting BV"},
    Oui{0x001B17, "Palo Alto Networks"},
    Oui{0x001C42, "Parallels, Inc."},
    Oui{0x002590, "Super Micro Computer, Inc."},
    Oui{0x005056, "VMware, Inc."},
    Oui{0x00E04C, "Realtek Semiconductor Corp."},
    Oui{0x080027, "PCS Systemtechnik GmbH"},
    Oui{0x18B430, "Nest Labs Inc."},
    Oui{0xB827EB, "Raspberry Pi Foundation"},
    Oui{0xDCA632, "Raspberry Pi Trading Ltd"},
    Oui{0xE45F01, "Raspberry Pi Trading Ltd"},
};

struct Parsed {
  std::string hex;  // 6 or 12 hex digits
  std::string format;
};

// Groups of `group` hex digits separated by `sep`, `count` groups.
bool grouped(std::string_view s, char sep, std::size_t group, std::size_t count, std::string& hex) {
  if (s.size() != count * group + (count - 1)) return false;
  hex.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((i + 1) % (group + 1) == 0) {
      if (s[i] != sep) return false;
    } else {
      if (!text::IsHexDigit(s[i])) return false;
      hex.push_back(s[i]);
    }
  }
  return true;
}

bool parse(std::string_view s, Parsed& out) {
  for (const std::size_t groups : {std::size_t{6}, std::size_t{3}}) {
    if (grouped(s, ':', 2, groups, out.hex)) return out.format = "colon", true;
    if (grouped(s, '-', 2, groups, out.hex)) return out.format = "hyphen", true;
  }
  if (grouped(s, '.', 4, 3, out.hex)) return out.format = "dot", true;
  if ((s.size() == 12 || s.size() == 6) && std::all_of(s.begin(), s.end(), text::IsHexDigit)) {
    out.hex = s;
    out.format = "bare";
    return true;
  }
  return false;
}

std::string colonForm(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (i > 0 && i % 2 == 0) out.push_back(':');
    out.push_back(text::AsciiUpper(hex[i]));
  }
  return out;
}

}  // namespace

wire::Expected<wire::Map> MacOui(std::string_view input) {
  const std::string_view text = Trim(input);
  Parsed parsed;
  if (text.empty() || !parse(text, parsed)) {
    return wire::Fail("mac-oui: \"" + std::string(text) +
                      "\" is not a MAC address (12 hex digits such as 00:1A:2B:3C:4D:5E, "
                      "00-1A-2B-3C-4D-5E or 001a.2b3c.4d5e) or an OUI (00:1A:2B)");
  }
  const std::uint32_t oui =
      static_cast<std::uint32_t>(std::stoul(parsed.hex.substr(0, 6), nullptr, 16));
  const unsigned first = oui >> 16;
  const bool multicast = (first & 0x01) != 0;
  const bool local = (first & 0x02) != 0;
  const std::string normalized = colonForm(parsed.hex);

  wire::Map m;
  m["input"] = Text(input);
  m["format"] = Text(parsed.format);
  m["normalized"] = Text(normalized);
  m["oui"] = Text(normalized.substr(0, 8));
  m["transmission"] = Text(multicast ? "multicast" : "unicast");
  m["administration"] = Text(local ? "local" : "universal");
  m["broadcast"] = Bool(normalized == "FF:FF:FF:FF:FF:FF");

  std::string_view vendor;
  for (const Oui& o : kOuis) {
    if (o.prefix == (oui & 0xFCFFFF) && !local) vendor = o.vendor;
  }
  m["vendor"] = vendor.empty() ? wire::Value() : Text(vendor);
  m["found"] = Bool(!vendor.empty());
  if (local) {
    m["note"] = Text("locally administered address: its first three bytes name no vendor");
  } else if (vendor.empty()) {
    m["note"] = Text("this OUI is not in the service's embedded table of " +
                     std::to_string(kOuis.size()) + " entries");
  }
  return m;
}

}  // namespace service::tools
