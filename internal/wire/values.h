#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wire/object.h"

namespace wire {

// Shorthands for building free-form values (replies, evidence). Any thread.
inline Value Text(std::string_view s) { return Value::Text(std::string(s)); }
inline Value Number(double d) { return Value::Number(d); }
inline Value Bool(bool b) { return Value::Bool(b); }
inline Value MapValue(Map m) { return Value::Of(std::move(m)); }

// A list of texts.
inline Value Texts(const std::vector<std::string>& items) {
  List list;
  list.reserve(items.size());
  for (const std::string& s : items) list.push_back(Value::Text(s));
  return Value::Of(std::move(list));
}

}  // namespace wire
