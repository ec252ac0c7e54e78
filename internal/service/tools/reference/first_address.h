#pragma once

#include <string>

#include "service/net/egress/address.h"
#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"

namespace service::tools {

// The address a lookup target stands for: an address as it is, a name by
// its first A record (then AAAA) through the resolver. Fails when the
// query fails or the name has no address (kNoAnswer); nothing is connected
// to. Any thread.
wire::Expected<egress::Address> FirstAddress(const Env& env, const std::string& name);

}  // namespace service::tools
