#pragma once

#include "service/net/env.h"
#include "service/net/reply.h"

namespace service::tools {

// The network tools are clients of the network layer: its resolver, egress
// filter, records and checks keep the names they have there (dns::, egress::,
// Env, Text, ...).
using namespace service::net;  // NOLINT(google-build-using-namespace)

}  // namespace service::tools
