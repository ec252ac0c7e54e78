#pragma once

#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// A local utility: computes its reply from the one input text. Fails with a
// message that says what is wrong with the input (a 400 to the caller).
using ToolFn = wire::Expected<wire::Map> (*)(std::string_view input);

// Shorthands for building replies.
inline wire::Value Text(std::string_view s) { return wire::Value::Text(std::string(s)); }
inline wire::Value Number(double d) { return wire::Value::Number(d); }
inline wire::Value Bool(bool b) { return wire::Value::Bool(b); }

}  // namespace service::tools
