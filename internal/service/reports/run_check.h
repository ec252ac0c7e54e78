#pragma once

#include <stop_token>

#include "engine/types/result.h"
#include "service/reports/check.h"
#include "wire/error.h"

namespace service::reports {

// Runs `check` on `name` and makes its Result: the check's ID, category and
// vantage, the outcome's status, explanation and evidence (compact JSON),
// the time it was started and how long it took, and the service as
// provenance. This is how every check of a report becomes a Result. Fails
// only when the check throws, with the exception's text. Any thread; blocks
// as long as the check does.
wire::Expected<engine::types::Result> RunCheck(const Check& check, const DomainName& name,
                                               std::stop_token stop);

}  // namespace service::reports
