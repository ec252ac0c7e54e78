#pragma once

#include <QString>

#include "wire/time.h"

namespace clientui {

// A report's time as the report lists show it: "2026-12-21 10:23:00 UTC",
// to the second; empty for the zero time. Interface thread.
QString reportTimeText(const wire::Time& time);

}  // namespace clientui
