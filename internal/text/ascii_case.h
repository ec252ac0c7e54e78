#pragma once

#include <string>
#include <string_view>

namespace text {

// `c` with A-Z mapped to a-z (AsciiLower) or a-z to A-Z (AsciiUpper); every
// other byte, UTF-8 included, is returned unchanged. No locale is consulted.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// `s` mapped byte by byte as above. Any thread.
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);

// Whether `a` equals `b` (or starts with `prefix`) once both are lower-cased
// as above. Any thread.
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
bool StartsWithAsciiNoCase(std::string_view s, std::string_view prefix);

}  // namespace text
