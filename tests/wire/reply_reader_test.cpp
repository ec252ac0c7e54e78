#include <gtest/gtest.h>

#include <string>

#include "client/records.h"
#include "wire/reader.h"

namespace {

using client::ReportDetail;

// Feeds `body` in chunks of `step` bytes; returns the number of bytes fed
// when Feed first said the value was complete (or the body size).
std::size_t feedAll(wire::ReplyReader& reader, std::string_view body, std::size_t step) {
  for (std::size_t at = 0; at < body.size(); at += step) {
    std::size_t n = std::min(step, body.size() - at);
    if (reader.Feed(body.substr(at, n))) return at + n;
  }
  return body.size();
}

TEST(ReplyReaderTest, LearnsTheMomentTheValueIsComplete) {
  const std::string value = R"({"id":"r1","checks":[{"id":"a","evidence":{"x":"}]\"{"}}]})";
  const std::string body = value + R"({"id":"second"} and then garbage)";
  for (std::size_t step : {1u, 2u, 7u, 4096u}) {
    ReportDetail d;
    auto reader = wire::ReplyReader::For(d);
    std::size_t fed = feedAll(reader, body, step);
    // complete within the chunk holding the closing brace, never later
    EXPECT_GE(fed, value.size()) << step;
    EXPECT_LT(fed, value.size() + step) << step;
    ASSERT_TRUE(reader.Finish()) << step;
    EXPECT_EQ(d.ID, "r1");
    ASSERT_EQ(d.Checks.size(), 1u);
    EXPECT_EQ(d.Checks[0].Evidence.bytes, R"({"x":"}]\"{"})");
  }
}

TEST(ReplyReaderTest, DecodeSeesOnlyTheFirstValue) {
  struct Case {
    const char* body;
    const char* value;
  } cases[] = {
      {" {\"a\":[1,\"]\"]}  {\"b\":2}", " {\"a\":[1,\"]\"]}"},
      {"[[],{}]]]]", "[[],{}]"},
      {"\"a\\\"b\" x", "\"a\\\"b\""},
      {"123 456", "123"},
      {"-1.5e3,", "-1.5e3"},
      {"true false", "true"},
      {"null", "null"},
      // a word ends with its last letter, whatever follows it
      {"nullnull", "null"},
      {"truex", "true"},
      {"false1", "false"},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {1u, 2u, 100u}) {
      std::string seen;
      wire::ReplyReader reader(
          [&](std::string_view v, const wire::ReadLimits&) -> wire::Expected<void> {
            seen = v;
            return {};
          });
      feedAll(reader, c.body, step);
      ASSERT_TRUE(reader.Finish()) << c.body;
      EXPECT_EQ(seen, c.value) << c.body << " step " << step;
    }
  }
}

TEST(ReplyReaderTest, Outcomes) {
  constexpr auto kEnd = wire::ErrorKind::kEndOfInput;
  constexpr auto kCut = wire::ErrorKind::kTruncated;
  struct Case {
    const char* body;
    const char* error;  // nullptr: success
    std::string id;
    wire::ErrorKind kind = wire::ErrorKind::kOther;
  } cases[] = {
      {"", "EOF", "", kEnd},
      {"  \r\n", "EOF", "", kEnd},
      {R"({"id":"a"})", nullptr, "a"},
      {"\n {\"id\":\"a\"}\n", nullptr, "a"},
      {R"({"id":"a"}{"id":"b"})", nullptr, "a"},
      {R"({"id":"a"} trailing [[[ )", nullptr, "a"},
      {"null", nullptr, ""},
      {"null{", nullptr, ""},
      {"nullx", nullptr, ""},
      {"null\"", nullptr, ""},
      {R"({"id":"a")", "unexpected EOF", "", kCut},
      {R"({"id":"a\")", "unexpected EOF", "", kCut},
      {R"({"checks":[)", "unexpected EOF", "", kCut},
      {"nul", "unexpected EOF", "", kCut},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {1u, 3u, 1000u}) {
      ReportDetail d;
      auto reader = wire::ReplyReader::For(d);
      feedAll(reader, c.body, step);
      auto r = reader.Finish();
      if (c.error == nullptr) {
        ASSERT_TRUE(r.has_value()) << c.body << ": " << r.error().message;
        EXPECT_EQ(d.ID, c.id) << c.body;
      } else {
        ASSERT_FALSE(r.has_value()) << c.body;
        EXPECT_EQ(r.error().message, c.error) << c.body << " step " << step;
        EXPECT_EQ(r.error().kind, c.kind) << c.body << " step " << step;
      }
    }
  }
}

TEST(ReplyReaderTest, FaultsOtherThanTheCutAreDescribed) {
  struct Case {
    const char* body;
    const char* says = nullptr;  // a part of the message, when it matters
  } cases[] = {
      {"x"},
      {"]"},
      {R"({"id":5})"},
      {R"({"id":"a",})"},
      {R"({"id" x)"},
      {R"({"id":"a"]})"},
      {R"([1,2])"},
      {"nulx"},
      {"nul "},
      {"tru e"},
      // the byte after the number is named, not the number's kind
      {"1a", "'a'"},
      // a malformed object whose braces the record's missing one balances
      {R"({"x":{"a"})", "':' after a member name"},
      {R"({"x":{"a":1,})", "to begin a member name"},
  };
  for (const auto& c : cases) {
    ReportDetail d;
    auto reader = wire::ReplyReader::For(d);
    feedAll(reader, c.body, 1);
    auto r = reader.Finish();
    ASSERT_FALSE(r.has_value()) << c.body;
    EXPECT_NE(r.error().message, "EOF") << c.body;
    EXPECT_NE(r.error().message, "unexpected EOF") << c.body;
    EXPECT_EQ(r.error().kind, wire::ErrorKind::kSyntax) << c.body;
    if (c.says != nullptr) {
      EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
    }
  }
}

TEST(ReplyReaderTest, StopsFeedingOnceDepthIsExceeded) {
  wire::Object o;
  auto reader = wire::ReplyReader::For(o);
  const std::string chunk(4096, '[');
  bool stopped = false;
  for (int i = 0; i < 1000 && !stopped; ++i) stopped = reader.Feed(chunk);
  ASSERT_TRUE(stopped);
  auto r = reader.Finish();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "exceeded max depth of " + std::to_string(wire::kMaxDepth) + " nested values");
  EXPECT_EQ(r.error().kind, wire::ErrorKind::kLimit);
}

TEST(ReplyReaderTest, TopLevelScalarEndsAtADelimiterOrTheEnd) {
  // A number is complete only when something that cannot continue it follows.
  wire::Object o;
  auto reader = wire::ReplyReader::For(o);
  EXPECT_FALSE(reader.Feed("12"));
  EXPECT_FALSE(reader.Feed("3"));
  EXPECT_TRUE(reader.Feed(" "));
  auto r = reader.Finish();
  ASSERT_FALSE(r.has_value());  // a number is not an object
  EXPECT_NE(r.error().message, "unexpected EOF");
}

}  // namespace
