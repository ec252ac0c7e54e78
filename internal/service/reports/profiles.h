#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "service/reports/check.h"

namespace service::reports {

using CheckList = std::vector<std::shared_ptr<const Check>>;

// The checks of "historic" (the classic name rules), "modern" (those plus the
// IDN rules) and "full" (everything), in the order they run; nullopt for any
// other profile. Any thread.
std::optional<CheckList> ProfileChecks(std::string_view profile);

}  // namespace service::reports
