#pragma once

#include <string>
#include <vector>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/object.h"

namespace service::tools {

// The answers of DNS-based lists for one name.
struct ListAnswers {
  wire::List results;  // per list: list, query, status, codes, meaning, reasons
  int listed = 0;
  int refused = 0;  // the list would not answer this resolver
  int failed = 0;   // no answer, or an answer that means nothing
};

// Asks each zone of `zones` about `label` ("example.com" or a reversed
// address) with an A query, and decodes every return code: "listed" with
// the list's meaning where the zone is one whose codes are known, "not
// listed", "refused" (the list's own refusal codes), or "error". TXT
// reasons are read for listings. Any thread.
ListAnswers AskLists(const Env& env, const std::string& label,
                     const std::vector<std::string>& zones);

}  // namespace service::tools
