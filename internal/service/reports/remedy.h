#pragma once

#include <string_view>

#include "service/reports/check.h"

namespace service::reports {

// How to fix what a check found. For every outcome that is not a pass, adds
// to its evidence "remedy" (what to change, with the record to publish
// where the evidence holds what it needs) and "references" (the RFC
// sections, or the draft, that ask for it); a pass is left alone.
// `domain` is the audited name in ASCII. Never fails; any thread.
void AddRemedy(std::string_view checkID, std::string_view domain, Outcome& outcome);

}  // namespace service::reports
