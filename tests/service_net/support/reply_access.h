#pragma once

#include <string>
#include <vector>

#include "wire/object.h"

namespace testnet {

// The member `key` of a reply map, or null when it is missing.
inline const wire::Value& At(const wire::Map& m, const std::string& key) {
  static const wire::Value kNull;
  auto it = m.find(key);
  return it == m.end() ? kNull : it->second;
}
inline const wire::Value& At(const wire::Value& v, const std::string& key) {
  return At(v.asMap(), key);
}

// The texts of a list value.
inline std::vector<std::string> TextsOf(const wire::Value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.asList()) out.push_back(e.asText());
  return out;
}

}  // namespace testnet
