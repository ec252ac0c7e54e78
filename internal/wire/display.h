#pragma once

#include <string>

#include "wire/error.h"
#include "wire/object.h"
#include "wire/raw_value.h"

namespace wire {

// The indented display form: two spaces per level, no prefix, no final line
// feed. Raw values keep their received order and number spelling (white space
// outside strings dropped; <, >, &, U+2028, U+2029 escaped); a raw value
// without bytes shows null. Free-form objects show maps in key order and
// numbers by NumberText; the absent map shows null. A failure (never for a
// value that came from a read) is shown by callers as the empty text.
// Any thread; keeps no state.
Expected<std::string> Display(const RawValue& value);
Expected<std::string> Display(const Object& object);

// Shortest text that reads back as the same double: plain notation for 0 and
// magnitudes in [1e-6, 1e21) (whole numbers without a point), exponent
// notation otherwise (1e-7, 1e+21, 1.5e+300). Negative zero is "-0"; a
// value without JSON form (infinity, NaN; never read) gives "null".
std::string NumberText(double value);

}  // namespace wire
