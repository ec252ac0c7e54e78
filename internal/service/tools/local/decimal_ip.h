#pragma once

#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// A decimal number becomes an address (IPv4 up to 4294967295, IPv6 above)
// and an address becomes its decimal number; both with the hex form. Any thread.
wire::Expected<wire::Map> DecimalIP(std::string_view input);

}  // namespace service::tools
