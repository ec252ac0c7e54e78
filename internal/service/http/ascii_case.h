#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace service::http {

// The HTTP layer's case-insensitive comparisons (field names, schemes, media
// types, codings): A-Z mapped to a-z, every other byte as it stands, no
// locale. Any thread.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Whether `s` starts with `lowerPrefix` (given in lower case) in any case.
inline bool StartsWithAsciiNoCase(std::string_view s, std::string_view lowerPrefix) {
  return s.size() >= lowerPrefix.size() &&
         AsciiLower(s.substr(0, lowerPrefix.size())) == lowerPrefix;
}

}  // namespace service::http
