#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "service/net/reply.h"
#include "service/reports/check.h"
#include "service/tools/net_names.h"
#include "wire/object.h"

namespace service::tools {

// A tool that runs the audit check of its name answers with the check's
// whole outcome: "status" (the check's word), "verdict" (its explanation)
// and every member of its evidence beside them.
inline wire::Map CheckReply(std::string_view domain, service::reports::Outcome outcome) {
  wire::Map reply = std::move(outcome.evidence);
  reply["domain"] = Text(domain);
  reply["status"] = Text(outcome.status);
  reply["verdict"] = Text(outcome.explanation);
  return reply;
}

}  // namespace service::tools
