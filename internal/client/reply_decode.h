#pragma once

#include <string_view>

#include "wire/reader.h"

namespace client::detail {

// A decode that reads the first value of a reply into `target` by the
// payload rules; `target` must outlive the decode.
template <class T>
wire::ReplyReader::Decode DecodeInto(T& target) {
  return [&target](std::string_view value) { return wire::ReadPayload(value, target); };
}

}  // namespace client::detail
