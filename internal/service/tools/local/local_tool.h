#pragma once

#include <string_view>

#include "wire/error.h"
#include "wire/object.h"
#include "wire/values.h"

namespace service::tools {

// A local utility: computes its reply from the one input text. Fails with a
// message that says what is wrong with the input (a 400 to the caller).
using LocalToolFn = wire::Expected<wire::Map> (*)(std::string_view input);

// The shorthands for building replies.
using wire::Bool;
using wire::Number;
using wire::Text;

}  // namespace service::tools
