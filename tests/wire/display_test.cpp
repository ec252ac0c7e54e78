#include "wire/display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/types/result.h"
#include "wire/reader.h"

namespace {

std::string showRaw(const std::string& evidenceJson) {
  engine::types::Result r;
  auto ok = wire::ReadPayload("{\"evidence\":" + evidenceJson + "}", r);
  EXPECT_TRUE(ok.has_value()) << evidenceJson;
  auto text = wire::Display(r.Evidence);
  EXPECT_TRUE(text.has_value()) << evidenceJson;
  return text.value_or("");
}

std::string showObject(const std::string& json) {
  wire::Object o;
  auto ok = wire::ReadPayload(json, o);
  EXPECT_TRUE(ok.has_value()) << json;
  auto text = wire::Display(o);
  EXPECT_TRUE(text.has_value()) << json;
  return text.value_or("");
}

TEST(DisplayTest, TheSameTextAsObjectAndAsRawValue) {
  const std::string text = R"({"b":[1,2.50],"a":"x<y","c":{}})";
  EXPECT_EQ(showObject(text),
            "{\n  \"a\": \"x\\u003cy\",\n  \"b\": [\n    1,\n    2.5\n  ],\n"
            "  \"c\": {}\n}");
  EXPECT_EQ(showRaw(text),
            "{\n  \"b\": [\n    1,\n    2.50\n  ],\n  \"a\": \"x\\u003cy\",\n"
            "  \"c\": {}\n}");
}

TEST(DisplayTest, RawValues) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {"1.50", "1.50"},
      {"  -0.0e+00 ", "-0.0e+00"},
      {"\"a b\"", "\"a b\""},
      {"true", "true"},
      {"null", "null"},
      {"[]", "[]"},
      {"{ }", "{}"},
      {"[ [ ] , { } ]", "[\n  [],\n  {}\n]"},
      {R"({"a":1,"a":2})", "{\n  \"a\": 1,\n  \"a\": 2\n}"},  // repeated members stay
      {R"("\u00e9")", R"("\u00e9")"},
      {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {R"("<&>\"\\")", R"("\u003c\u0026\u003e\"\\")"},
      {"\"\xE2\x80\xA8\xE2\x80\xA9\"", R"("\u2028\u2029")"},
      {"\"\xE2\x82\xAC\xE2\x80\xA6\"", "\"\xE2\x82\xAC\xE2\x80\xA6\""},  // € and … stay
      {"\"a\xFF\"", "\"a\xFF\""},                                        // bytes as received
      {"{ \"k\" :\n [ 1 ,\t\"s p\" ] }", "{\n  \"k\": [\n    1,\n    \"s p\"\n  ]\n}"},
      {R"({"a":{"b":{"c":[true]}}})",
       "{\n  \"a\": {\n    \"b\": {\n      \"c\": [\n        true\n      ]\n    }\n  }\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(showRaw(c.json), c.want) << c.json;
}

TEST(DisplayTest, MissingAndNullEvidenceShowNull) {
  engine::types::Result missing;
  ASSERT_TRUE(wire::ReadPayload(R"({"id":"x"})", missing));
  EXPECT_EQ(wire::Display(missing.Evidence).value(), "null");
  EXPECT_EQ(showRaw("null"), "null");
  EXPECT_EQ(wire::Display(wire::Object{}).value(), "null");
}

TEST(DisplayTest, ObjectValues) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {"{}", "{}"},
      {R"({"n":1.50})", "{\n  \"n\": 1.5\n}"},
      {R"({"e":"\u00e9","f":"\u00e9"})", "{\n  \"e\": \"\xC3\xA9\",\n  \"f\": \"\xC3\xA9\"\n}"},
      {R"({"l":[[],{},null,false]})",
       "{\n  \"l\": [\n    [],\n    {},\n    null,\n    false\n  ]\n}"},
      {"{\"s\":\"a\xFF\"}", "{\n  \"s\": \"a\xEF\xBF\xBD\"\n}"},
      {R"({"z":{"b":1,"a":2}})", "{\n  \"z\": {\n    \"a\": 2,\n    \"b\": 1\n  }\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(showObject(c.json), c.want) << c.json;
}

TEST(DisplayTest, NumberText) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {100, "100"},
      {-42, "-42"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-10, "1e-10"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.5e300, "1.5e+300"},
      {123456.789, "123456.789"},
      {0.1, "0.1"},
      {-1.25e-5, "-0.0000125"},
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wire::NumberText(c.v), c.want) << c.want;
    wire::Object back;
    ASSERT_TRUE(wire::ReadPayload(std::string("{\"n\":") + wire::NumberText(c.v) + "}", back));
    EXPECT_EQ(back.members->at("n").asNumber(), c.v) << c.want;
  }
}

TEST(DisplayTest, InvalidRawBytesGiveAFailureNotACrash) {
  for (const char* bytes : {"{", "]", "\"abc", "[1,2", "1,2", "\"\\"}) {
    auto shown = wire::Display(wire::RawValue{bytes});
    ASSERT_FALSE(shown.has_value()) << bytes;
    EXPECT_EQ(shown.error().kind, wire::ErrorKind::kSyntax) << bytes;
  }
  wire::Map m;
  m["x"] = wire::Value::Number(INFINITY);
  auto shown = wire::Display(wire::Object::Of(m));
  ASSERT_FALSE(shown.has_value());
  EXPECT_EQ(shown.error().kind, wire::ErrorKind::kInvalidInput);
}

}  // namespace
