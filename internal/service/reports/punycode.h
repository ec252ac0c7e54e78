#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wire/error.h"

namespace service::reports {

// RFC 3492 Punycode of a label's code points (without the "xn--" prefix).
// Fails on overflow. Any thread.
wire::Expected<std::string> PunycodeEncode(const std::vector<std::uint32_t>& codePoints);

// The code points of a Punycode text (without the "xn--" prefix); fails on
// malformed input.
wire::Expected<std::vector<std::uint32_t>> PunycodeDecode(std::string_view text);

// UTF-8 to code points; fails on malformed UTF-8 (overlong forms, surrogates).
wire::Expected<std::vector<std::uint32_t>> DecodeUtf8(std::string_view text);
std::string EncodeUtf8(const std::vector<std::uint32_t>& codePoints);

}  // namespace service::reports
