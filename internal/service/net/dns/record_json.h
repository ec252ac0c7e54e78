#pragma once

#include <vector>

#include "service/net/dns/resolver.h"
#include "wire/object.h"

namespace service::net::dns {

// A record as reply or evidence JSON: "name", "ttl", "value" (the rdata as
// text) and, for MX, SOA and CAA, the fields by name.
wire::Value RecordJson(const Record& record);
wire::Value RecordsJson(const std::vector<Record>& records);

}  // namespace service::net::dns
