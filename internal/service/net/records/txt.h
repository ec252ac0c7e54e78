#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "wire/error.h"

namespace service::net::records {

// The TXT records at a name that start with a version tag.
struct TxtMatch {
  std::string rcode;                 // "NOERROR", "NXDOMAIN", ...
  std::size_t answers = 0;           // TXT records at the name, of any kind
  std::vector<std::string> records;  // those starting with the prefix, strings joined
};

// Queries TXT at `name` and keeps the records whose text starts with
// `prefix` without regard to letter case and is followed by the end, a space
// or a ';' ("v=spf1", "v=DMARC1"). NXDOMAIN gives no records, not an error;
// fails only when no answer came (SERVFAIL included, as a failure to look).
wire::Expected<TxtMatch> FindTxt(const dns::Resolver& resolver, std::string_view name,
                                 std::string_view prefix);

}  // namespace service::net::records
