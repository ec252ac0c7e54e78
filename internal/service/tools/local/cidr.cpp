#include "service/tools/local/cidr.h"

#include <string>

#include "service/tools/local/ip.h"
#include "service/tools/local/local_tool.h"

namespace service::tools {

wire::Expected<wire::Map> Cidr(std::string_view input) {
  const std::string_view text = Trim(input);
  if (text.empty()) return wire::Fail("cidr: enter a block such as 192.0.2.0/24 or 2001:db8::/32");

  const std::size_t slash = text.find('/');
  const std::string_view addressText = text.substr(0, slash);
  const auto address = ParseAddress(addressText);
  if (!address) {
    return wire::Fail("cidr: \"" + std::string(addressText) + "\" is not an IPv4 or IPv6 address");
  }
  const int bits = address->Bits();
  int prefix = bits;
  if (slash != std::string_view::npos) {
    const std::string_view p = text.substr(slash + 1);
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string_view::npos) {
      return wire::Fail("cidr: the prefix length after \"/\" must be a number, got \"" +
                        std::string(p) + "\"");
    }
    prefix = std::stoi(std::string(p));
    if (prefix > bits) {
      return wire::Fail("cidr: prefix length " + std::to_string(prefix) +
                        " is out of range for IPv" + std::to_string(address->version) + " (0 to " +
                        std::to_string(bits) + ")");
    }
  }

  const U128 all = bits == 128 ? ~U128(0) : ((U128(1) << bits) - 1);
  const int hostBits = bits - prefix;
  const U128 hostMask = hostBits == 128 ? ~U128(0) : ((U128(1) << hostBits) - 1);
  const U128 mask = all & ~hostMask;
  const U128 network = address->value & mask;
  const U128 last = network | hostMask;
  const auto at = [&](U128 v) { return FormatAddress(Address{address->version, v}); };

  // 2^128 addresses do not fit in 128 bits.
  const std::string sizeText =
      hostBits == 128 ? "340282366920938463463374607431768211456" : DecimalText(hostMask + 1);
  const double size = hostBits == 128 ? 3.402823669209385e38 : static_cast<double>(hostMask + 1);

  wire::Map m;
  m["input"] = Text(input);
  m["version"] = Number(address->version);
  m["cidr"] = Text(at(network) + "/" + std::to_string(prefix));
  m["network"] = Text(at(network));
  m["prefix_length"] = Number(prefix);
  m["netmask"] = Text(at(mask));
  m["wildcard"] = Text(at(hostMask));
  m["size"] = Number(size);
  m["size_exact"] = Text(sizeText);
  m["host_bits_set"] = Bool(address->value != network);
  if (address->version == 4) {
    // RFC 3021: a /31 is a point-to-point link with two usable hosts and no
    // broadcast; a /32 is one host.
    if (hostBits >= 2) {
      m["broadcast"] = Text(at(last));
      m["first_host"] = Text(at(network + 1));
      m["last_host"] = Text(at(last - 1));
      m["usable_hosts"] = Number(static_cast<double>(hostMask - 1));
    } else {
      m["broadcast"] = wire::Value();
      m["first_host"] = Text(at(network));
      m["last_host"] = Text(at(last));
      m["usable_hosts"] = Number(static_cast<double>(hostMask + 1));
    }
  } else {
    // IPv6 has no broadcast; every address of the block is usable.
    m["broadcast"] = wire::Value();
    m["first_host"] = Text(at(network));
    m["last_host"] = Text(at(last));
  }
  return m;
}

}  // namespace service::tools
