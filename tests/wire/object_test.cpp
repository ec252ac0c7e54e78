#include "wire/object.h"

#include <gtest/gtest.h>

namespace {

using wire::List;
using wire::Map;
using wire::Value;

Value sample() {
  Map inner{{"t", Value::Text("x")}, {"n", Value::Number(1)}};
  List list;
  list.push_back(Value::Of(std::move(inner)));
  list.push_back(Value::Bool(true));
  list.push_back(Value());
  Map outer;
  outer.emplace("l", Value::Of(std::move(list)));
  return Value::Of(std::move(outer));
}

TEST(ObjectTest, CopyIsDeepAndComparesEqual) {
  Value a = sample();
  Value b = a;
  EXPECT_EQ(a, b);
  b.asMap().at("l").asList()[0].asMap().at("t") = Value::Text("y");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.asMap().at("l").asList()[0].asMap().at("t").asText(), "x");
  b = a;
  EXPECT_EQ(a, b);
}

TEST(ObjectTest, ComparisonLooksAtKindAndContent) {
  const Value cases[] = {
      Value(),         Value::Bool(false), Value::Bool(true), Value::Number(0), Value::Number(1),
      Value::Text(""), Value::Text("a"),   Value::Of(List{}), Value::Of(Map{}), sample()};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    for (std::size_t j = 0; j < std::size(cases); ++j) {
      EXPECT_EQ(cases[i] == cases[j], i == j) << i << " " << j;
    }
  }
  // maps differing only in a key
  EXPECT_NE(Value::Of(Map{{"a", Value()}}), Value::Of(Map{{"b", Value()}}));
}

TEST(ObjectTest, AssigningAChildToItsParentKeepsTheChild) {
  Value v = sample();
  Value child = v.asMap().at("l");
  v = std::move(v.asMap().at("l"));
  EXPECT_EQ(v, child);
}

TEST(ObjectTest, AbsentMapDiffersFromEmptyMap) {
  EXPECT_TRUE(wire::Object{}.absent());
  EXPECT_FALSE(wire::Object::Of({}).absent());
  EXPECT_NE(wire::Object{}, wire::Object::Of({}));
}

}  // namespace
