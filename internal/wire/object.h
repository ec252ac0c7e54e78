#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wire {

class Value;

// The members of a free-form map, in ascending byte order of their names.
using Map = std::map<std::string, Value, std::less<>>;
using List = std::vector<Value>;

// One arbitrary JSON value of a free-form object: null (the empty value), a
// boolean, a number (64-bit floating point), a text, a list or a map.
// Destroying, copying and comparing a value never recurse on the C++ stack,
// so values nested to the reader's depth limit are safe on a 1 MiB stack.
class Value {
 public:
  enum class Kind { kNull, kBool, kNumber, kText, kList, kMap };

  Value() noexcept;  // null
  static Value Bool(bool b);
  static Value Number(double d);
  static Value Text(std::string s);
  static Value Of(List items);
  static Value Of(Map members);

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  Kind kind() const noexcept { return kind_; }
  bool isNull() const noexcept { return kind_ == Kind::kNull; }

  // Accessors; calling one for another kind is a programming error (asserts).
  bool asBool() const;
  double asNumber() const;
  const std::string& asText() const;
  const List& asList() const;
  List& asList();
  const Map& asMap() const;
  Map& asMap();

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct Node;  // holds the text, list or map
  struct Walk;  // the iterative copy, compare and release
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  double number_ = 0;
  std::unique_ptr<Node> node_;
};

// A string-keyed map of arbitrary JSON values. Its empty value is the absent
// map, which differs from a map without members.
struct Object {
  std::optional<Map> members;

  bool absent() const { return !members.has_value(); }
  static Object Of(Map m) { return Object{std::move(m)}; }
  friend bool operator==(const Object&, const Object&) = default;
};

}  // namespace wire
