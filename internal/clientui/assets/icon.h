#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace assets {

// A named resource: a file name and its bytes, embedded when the program is built.
struct Resource {
  std::string_view name;
  std::span<const std::byte> bytes;
};

// The application icon, "icon.png" (256 x 256 RGBA PNG).
const Resource& Icon();

}  // namespace assets
