#pragma once

#include <string>
#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// A BIN/IIN (6 to 11 digits) or a whole card number (12 to 19 digits, spaces
// and hyphens allowed): scheme from the leading digits, whether the length
// fits the scheme and, for a whole number, the Luhn check. The reply masks a
// whole number. Any thread.
wire::Expected<wire::Map> BinIin(std::string_view input);

// Whether the digits pass the Luhn (mod 10) check.
bool LuhnValid(std::string_view digits);

}  // namespace service::tools
