#include "clientui/assets/icon.h"

namespace assets {

// Placeholder until the artwork lands: no bytes.
const Resource& Icon() {
  static const Resource icon{"icon.png", {}};
  return icon;
}

}  // namespace assets
