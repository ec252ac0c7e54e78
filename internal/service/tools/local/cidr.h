#pragma once

#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// "192.0.2.0/24", "2001:db8::/32" or a bare address (a one-address block):
// network, broadcast (IPv4 blocks of 4 or more addresses), first and last
// host, size, netmask and wildcard mask. Any thread.
wire::Expected<wire::Map> Cidr(std::string_view input);

}  // namespace service::tools
