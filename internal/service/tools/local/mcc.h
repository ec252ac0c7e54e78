#pragma once

#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// A mobile country code (E.212, three digits; five or six digits are read as
// MCC + MNC) gives its country; a country name or ISO 3166 alpha-2 code gives
// its MCCs. From an embedded table. Any thread.
wire::Expected<wire::Map> Mcc(std::string_view input);

}  // namespace service::tools
