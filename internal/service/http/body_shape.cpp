#include "service/http/body_shape.h"

#include <string>

namespace service::http {

wire::Expected<void> CheckBodyShape(std::string_view body) {
  std::size_t depth = 0, values = 0;
  bool inText = false, escaped = false;
  for (const char c : body) {
    if (inText) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inText = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inText = true;
        break;
      case '{':
      case '[':
        if (++depth > kMaxBodyDepth) {
          return wire::Fail(wire::ErrorKind::kLimit, "objects and lists nested deeper than " +
                                                         std::to_string(kMaxBodyDepth) + " levels");
        }
        [[fallthrough]];  // a container's first member or element
      case ',':
        if (++values > kMaxBodyValues) {
          return wire::Fail(wire::ErrorKind::kLimit, "more than " + std::to_string(kMaxBodyValues) +
                                                         " members and elements");
        }
        break;
      case '}':
      case ']':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return {};
}

}  // namespace service::http
