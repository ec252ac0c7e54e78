#pragma once

#include <memory>
#include <vector>

#include "service/reports/check.h"

namespace service::reports {

// Checks of the name alone, made on the service without any network access:
// "name-length", "label-length", "label-characters", "tld-present",
// "idn-form", "reserved-hyphens", "special-use", "normalized-form".
std::vector<std::shared_ptr<const Check>> LocalChecks();

}  // namespace service::reports
