#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wire/object.h"

namespace service::net {

// Shorthands for building replies and evidence.
inline wire::Value Text(std::string_view s) { return wire::Value::Text(std::string(s)); }
inline wire::Value Num(double d) { return wire::Value::Number(d); }
inline wire::Value Flag(bool b) { return wire::Value::Bool(b); }
inline wire::Value Texts(const std::vector<std::string>& items) {
  wire::List l;
  for (const std::string& s : items) l.push_back(Text(s));
  return wire::Value::Of(std::move(l));
}
inline wire::Value Obj(wire::Map m) { return wire::Value::Of(std::move(m)); }

}  // namespace service::net
