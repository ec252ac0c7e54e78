#pragma once

#include <string>
#include <vector>

#include "service/tools/net_names.h"
#include "wire/error.h"

namespace service::tools {

// A name server and its addresses, IPv4 first.
struct NameServer {
  std::string name;
  std::vector<std::string> addresses;
};

// The root servers of a root hints file (zone-file lines: NS records of the
// root and the A/AAAA records of their hosts). Fails when the file cannot be
// read or names no root server with an address (kInvalidInput). Any thread.
wire::Expected<std::vector<NameServer>> ReadRootHints(const std::string& path);

}  // namespace service::tools
