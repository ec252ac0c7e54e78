#include "service/auth/bearer.h"

#include <cstddef>
#include <string>

#include "text/ascii_case.h"

namespace service::auth {

bool Authorized(std::string_view header, std::string_view token) {
  if (token.empty()) return true;
  // The scheme is matched in any letter case (an authentication scheme is
  // case-insensitive), the token byte for byte.
  constexpr std::string_view kScheme = "bearer ";
  const std::size_t length = kScheme.size() + token.size();
  // Touch every byte of the expected text whatever the header holds, so the
  // time taken does not tell how much of a guess was right.
  unsigned diff = header.size() == length ? 0u : 1u;
  for (std::size_t i = 0; i < length; ++i) {
    const char given = i < header.size() ? header[i] : '\0';
    const bool inScheme = i < kScheme.size();
    const char want = inScheme ? kScheme[i] : token[i - kScheme.size()];
    diff |= static_cast<unsigned char>(inScheme ? text::AsciiLower(given) : given) ^
            static_cast<unsigned char>(want);
  }
  return diff == 0;
}

}  // namespace service::auth
