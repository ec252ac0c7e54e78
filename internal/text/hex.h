#pragma once

namespace text {

// The hexadecimal digit of the low four bits of `v`: lower case (HexDigit) or
// upper case (UpperHexDigit).
constexpr char HexDigit(unsigned v) { return "0123456789abcdef"[v & 0xF]; }
constexpr char UpperHexDigit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

// The value (0 to 15) of a hexadecimal digit of either case, or -1 for any
// other byte.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool IsHexDigit(char c) { return HexValue(c) >= 0; }

}  // namespace text
