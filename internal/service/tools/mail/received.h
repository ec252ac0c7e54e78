#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/tools/net_names.h"

namespace service::tools {

// One Received field (RFC 5321 4.4): who handed the message to whom, how,
// and when.
struct ReceivedHop {
  std::string from;         // the name the sending host gave (HELO/EHLO)
  std::string fromDetail;   // the receiver's note on it: reverse name and [address]
  std::string fromAddress;  // the address in that note, when there is one
  std::string by;           // the receiving host
  std::string with;         // "ESMTPS", "LMTP", ...
  std::string id;
  std::string forWhom;
  std::optional<std::int64_t> time;  // seconds since 1970 (UTC), from the date after ';'
  std::string date;                  // that date as written
};

// Reads the value of one Received field. Pure computation; any thread.
ReceivedHop ParseReceived(std::string_view value);

}  // namespace service::tools
