#pragma once

#include <string>

namespace wire {

// The exact bytes of one JSON value as they stood in a reply, white space
// inside the value included. Its empty value has no bytes.
struct RawValue {
  std::string bytes;

  bool empty() const { return bytes.empty(); }
  friend bool operator==(const RawValue&, const RawValue&) = default;
};

}  // namespace wire
