#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service::tools {

__extension__ typedef unsigned __int128 U128;

// An IPv4 address (in the low 32 bits) or an IPv6 address.
struct Address {
  int version = 4;
  U128 value = 0;

  int Bits() const { return version == 4 ? 32 : 128; }
};

// Strict dotted-quad IPv4 or any RFC 4291 IPv6 text; nullopt otherwise.
std::optional<Address> ParseAddress(std::string_view text);

// Dotted quad, or the RFC 5952 form of IPv6.
std::string FormatAddress(const Address& address);

// Decimal digits of a 128-bit number.
std::string DecimalText(U128 value);

// Decimal digits only; nullopt when empty, not digits or above 2^128 - 1.
std::optional<U128> ParseDecimal(std::string_view text);

// "0x" and lower-case hex digits, 8 for IPv4 and 32 for IPv6.
std::string HexText(const Address& address);

// The input without ASCII white space at either end.
std::string_view Trim(std::string_view text);

}  // namespace service::tools
