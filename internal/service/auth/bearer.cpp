#include "service/auth/bearer.h"

#include <cstddef>
#include <string>

namespace service::auth {

bool Authorized(std::string_view header, std::string_view token) {
  if (token.empty()) return true;
  std::string expected = "Bearer ";
  expected.append(token);
  // Touch every byte of the expected text whatever the header holds, so the
  // time taken does not tell how much of a guess was right.
  unsigned diff = header.size() == expected.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char given = i < header.size() ? static_cast<unsigned char>(header[i]) : 0u;
    diff |= given ^ static_cast<unsigned char>(expected[i]);
  }
  return diff == 0;
}

}  // namespace service::auth
