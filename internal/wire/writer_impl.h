#pragma once

// Template part of the writer: writes records through their member tables.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "wire/object.h"
#include "wire/raw_value.h"
#include "wire/record.h"
#include "wire/time.h"

namespace wire::detail {

void AppendObject(std::string& out, const Object& object);
// Compact JSON of a map (`rootMap`) or else of one value; false when a number
// has no JSON form (infinity, NaN), which is written as null.
bool AppendTree(std::string& out, const Map* rootMap, const Value* rootValue);
void AppendInt(std::string& out, std::int64_t v);

inline void writeField(std::string& out, const std::string& v) { AppendString(out, v); }
inline void writeField(std::string& out, std::int64_t v) { AppendInt(out, v); }
inline void writeField(std::string& out, std::int32_t v) { AppendInt(out, v); }
inline void writeField(std::string& out, bool v) { out.append(v ? "true" : "false"); }
inline void writeField(std::string& out, const Time& v) { AppendString(out, v.Format()); }
inline void writeField(std::string& out, const RawValue& v) {
  out.append(v.empty() ? std::string_view("null") : std::string_view(v.bytes));
}
inline void writeField(std::string& out, const Object& v) { AppendObject(out, v); }

template <Record R>
void writeField(std::string& out, const R& record);

template <class X>
void writeField(std::string& out, const std::optional<X>& v) {
  if (v)
    writeField(out, *v);
  else
    out.append("null");
}

template <class X>
void writeField(std::string& out, const std::vector<X>& v) {
  out.push_back('[');
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out.push_back(',');
    writeField(out, v[i]);
  }
  out.push_back(']');
}

// The empty values a writer may leave out: empty text, 0, false, nothing and
// an empty list. Points in time, raw values, objects and records are always
// written.
template <class F>
bool isEmpty(const F& v) {
  if constexpr (std::is_same_v<F, std::string>)
    return v.empty();
  else if constexpr (std::is_same_v<F, std::int64_t> || std::is_same_v<F, std::int32_t>)
    return v == 0;
  else if constexpr (std::is_same_v<F, bool>)
    return !v;
  else if constexpr (requires { v.has_value(); })
    return !v.has_value();
  else if constexpr (requires {
                       v.size();
                       v.begin();
                     })
    return v.empty();
  else
    return false;
}

template <Record R>
void writeField(std::string& out, const R& record) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... m) {
        auto one = [&](const auto& member) {
          const auto& field = record.*(member.field);
          if (member.omit == Omit::kWhenEmpty && isEmpty(field)) return;
          if (!first) out.push_back(',');
          first = false;
          AppendString(out, member.name);
          out.push_back(':');
          writeField(out, field);
        };
        (one(m), ...);
      },
      Members<R>::kList);
  out.push_back('}');
}

}  // namespace wire::detail

namespace wire {

template <Record R>
std::string WriteRecord(const R& record) {
  std::string out;
  detail::writeField(out, record);
  return out;
}

}  // namespace wire
