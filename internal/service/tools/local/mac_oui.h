#pragma once

#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// A MAC address (00:1A:2B:3C:4D:5E, 00-1a-2b-3c-4d-5e, 001a.2b3c.4d5e,
// 001A2B3C4D5E) or a bare OUI (00:1A:2B): its normalised form, the unicast /
// multicast and universal / local bits, and the vendor from a small embedded
// OUI table. Any thread.
wire::Expected<wire::Map> MacOui(std::string_view input);

}  // namespace service::tools
