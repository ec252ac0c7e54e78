#include "service/tools/local/ip.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "text/hex.h"

namespace service::tools {

std::optional<Address> ParseAddress(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  const std::string s(text);
  if (s.find(':') == std::string::npos) {
    in_addr a4{};
    if (inet_pton(AF_INET, s.c_str(), &a4) != 1) return std::nullopt;
    return Address{4, ntohl(a4.s_addr)};
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, s.c_str(), &a6) != 1) return std::nullopt;
  U128 v = 0;
  for (unsigned char byte : a6.s6_addr) v = (v << 8) | byte;
  return Address{6, v};
}

std::string FormatAddress(const Address& address) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (address.version == 4) {
    in_addr a4{};
    a4.s_addr = htonl(static_cast<std::uint32_t>(address.value));
    inet_ntop(AF_INET, &a4, buf, sizeof buf);
  } else {
    in6_addr a6{};
    U128 v = address.value;
    for (int i = 15; i >= 0; --i) {
      a6.s6_addr[i] = static_cast<unsigned char>(v & 0xff);
      v >>= 8;
    }
    inet_ntop(AF_INET6, &a6, buf, sizeof buf);
  }
  return buf;
}

std::string DecimalText(U128 value) {
  if (value == 0) return "0";
  std::string out;
  while (value != 0) {
    out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<U128> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const U128 max = ~U128(0);
  U128 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (v > (max - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

std::string HexText(const Address& address) {
  const int nibbles = address.Bits() / 4;
  std::string out = "0x";
  for (int i = nibbles - 1; i >= 0; --i) {
    out.push_back(text::HexDigit(static_cast<unsigned>(address.value >> (4 * i))));
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

}  // namespace service::tools
