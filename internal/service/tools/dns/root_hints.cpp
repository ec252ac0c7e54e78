#include "service/tools/dns/root_hints.h"

#include <fstream>
#include <sstream>

#include "service/net/dns/resolver.h"
#include "service/tools/net_names.h"

namespace service::tools {

wire::Expected<std::vector<NameServer>> ReadRootHints(const std::string& path) {
  std::ifstream in(path);
  if (!in) return wire::Fail(wire::ErrorKind::kInvalidInput, "cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  auto records = dns::ParseRecords(text.str());
  if (!records) return std::unexpected(wire::Wrap(path + ": ", records.error()));
  std::vector<NameServer> out;
  for (const dns::Record& r : *records) {
    if (r.type == "NS" && r.name.empty() && !r.data.empty()) out.push_back({r.data[0], {}});
  }
  for (const char* type : {"A", "AAAA"}) {
    for (const dns::Record& r : *records) {
      for (NameServer& ns : out) {
        if (r.type == type && r.name == ns.name && !r.data.empty())
          ns.addresses.push_back(r.data[0]);
      }
    }
  }
  std::erase_if(out, [](const NameServer& ns) { return ns.addresses.empty(); });
  if (out.empty()) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      path +
                          ": no root server with an address (expected \". NS host\" and "
                          "\"host A address\" lines)");
  }
  return out;
}

}  // namespace service::tools
