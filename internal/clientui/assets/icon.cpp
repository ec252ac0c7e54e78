#include "clientui/assets/icon.h"

#include <span>

namespace assets {

namespace detail {
// Defined in the source generated from icon.png (embed.cmake).
extern const unsigned char kIconPng[];
extern const std::size_t kIconPngSize;
}  // namespace detail

const Resource& Icon() {
  static const Resource kIcon{"icon.png",
                              std::as_bytes(std::span(detail::kIconPng, detail::kIconPngSize))};
  return kIcon;
}

}  // namespace assets
