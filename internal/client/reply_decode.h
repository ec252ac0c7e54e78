#pragma once

#include <cstddef>
#include <string_view>

#include "wire/reader.h"

namespace client::detail {

// A decode that reads the first value of a reply into `target` by the
// payload rules, within the reader's limits; `target` must outlive the
// decode.
template <class T>
wire::ReplyReader::Decode DecodeInto(T& target) {
  return [&target](std::string_view value, const wire::ReadLimits& limits) {
    return wire::ReadPayload(value, target, limits);
  };
}

// The same, with the list that is a member of the reply's record (the
// reports of a report list) bounded to `maxRecords`.
template <class T>
wire::ReplyReader::Decode DecodeInto(T& target, std::size_t maxRecords) {
  return [&target, maxRecords](std::string_view value, const wire::ReadLimits& limits) {
    wire::ReadLimits bounded = limits;
    bounded.maxOuterListRecords = maxRecords;
    return wire::ReadPayload(value, target, bounded);
  };
}

}  // namespace client::detail
