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

// The application icon "icon.png": the bytes of a 256 x 256 PNG (RGBA, 16 bits
// per channel) exactly as rendered by scripts/render-icon. Returns the same
// resource on every call and cannot fail; any thread may call it.
const Resource& Icon();

}  // namespace assets
