#include "service/tools/local/decimal_ip.h"

#include <string>

#include "service/tools/local/ip.h"
#include "service/tools/local/local_tool.h"

namespace service::tools {

wire::Expected<wire::Map> DecimalIP(std::string_view input) {
  const std::string_view text = Trim(input);
  if (text.empty()) return wire::Fail("decimal-ip: enter a decimal number or an IP address");

  Address address;
  std::string direction;
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    const auto value = ParseDecimal(text);
    if (!value) {
      return wire::Fail("decimal-ip: " + std::string(text) +
                        " is larger than any IPv6 address (2^128 - 1)");
    }
    address = Address{*value <= 0xffffffffu ? 4 : 6, *value};
    direction = "decimal-to-address";
  } else if (const auto parsed = ParseAddress(text)) {
    address = *parsed;
    direction = "address-to-decimal";
  } else {
    return wire::Fail("decimal-ip: \"" + std::string(text) +
                      "\" is neither a decimal number nor an IPv4 or IPv6 address");
  }

  wire::Map m;
  m["input"] = Text(input);
  m["direction"] = Text(direction);
  m["version"] = Number(address.version);
  m["address"] = Text(FormatAddress(address));
  m["decimal"] = Text(DecimalText(address.value));
  m["hex"] = Text(HexText(address));
  return m;
}

}  // namespace service::tools
