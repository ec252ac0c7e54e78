#pragma once

#include "wire/values.h"

namespace service::net {

// The shorthands for building replies and evidence.
using wire::Bool;
using wire::MapValue;
using wire::Number;
using wire::Text;
using wire::Texts;

}  // namespace service::net
