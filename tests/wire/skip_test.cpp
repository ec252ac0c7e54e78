// A value that is only checked (a raw value, a skipped member) takes a quick
// pass of its own; it must accept and refuse exactly what the reader of
// free-form values does, with the same message.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/types/result.h"
#include "wire/reader.h"

namespace {

// The outcome of reading `value` as raw evidence, as a member no field takes,
// and as a free-form object: "" when it reads, else the message.
struct Outcomes {
  std::string raw, skipped, tree;
};

std::string outcome(const wire::Expected<void>& read) { return read ? "" : read.error().message; }

Outcomes readThreeWays(const std::string& value) {
  engine::types::Result raw;
  engine::types::Result skipped;
  wire::Object tree;
  // The member names have one length, so that offsets in messages agree.
  return {outcome(wire::ReadPayload("{\"evidence\":" + value + "}", raw)),
          outcome(wire::ReadPayload("{\"xvidence\":" + value + "}", skipped)),
          outcome(wire::ReadPayload("{\"evidence\":" + value + "}", tree))};
}

// The bytes that edits of valid texts put in.
const std::string kEdits = "{}[]\",:\\ \t\n0123456789eE.-+truefalsnx\x01\xC3";

void expectAlike(const std::string& value) {
  const Outcomes o = readThreeWays(value);
  // Only a free-form value turns numbers into doubles.
  if (o.tree.find("beyond the range of a double") != std::string::npos) return;
  EXPECT_EQ(o.raw, o.tree) << value;
  EXPECT_EQ(o.skipped, o.tree) << value;
}

TEST(SkipTest, AcceptsAndRefusesAsTheTreeReaderDoes) {
  const char* const cases[] = {
      // accepted
      "[]", "{}", "[[]]", "[{}]", " [ 1 , 2 ] ", "{\"a\" : {\"b\":[true,false,null]}}", "-0", "0.5",
      "1e5", "1E-5", "-1.25e+10", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD834\\uDD1E\"",
      "\"\xFF\xC3\"", "[\"\xE2\x80\xA8\"]", "{\"a\":1,\"a\":2}", "[1,[2,[3,[4,[5]]]]]",
      // refused
      "", "[", "[1", "[1,", "[1,]", "[,1]", "{", "{\"a\"", "{\"a\":", "{\"a\":1,}", "{a:1}",
      "{\"a\" 1}", "{,}", "[1 2]", "01", "-", "-a", "1.", "1.e5", ".5", "1e", "1e+", "+1", "0x1",
      "tru", "trux", "nul", "falsey", "True", "\"a", "\"\\x\"", "\"\\u12\"", "\"\\u12G4\"",
      "\"a\x01\"", "\"\t\"", "]", "}", "[}", "{]", "[1}", "{\"a\":1]", "\"\\", "[\"a\\", "[\x0b]",
      "[\xC2\xA0]", "NaN", "[Infinity]"};
  for (const char* value : cases) expectAlike(value);
}

// Nesting beyond what the quick pass holds open and up to the reader's limit.
TEST(SkipTest, DeepNestingAgrees) {
  for (std::size_t depth : {std::size_t{62}, std::size_t{63}, std::size_t{64}, std::size_t{200},
                            wire::kMaxDepth - 1, wire::kMaxDepth}) {
    expectAlike(std::string(depth, '[') + std::string(depth, ']'));
    expectAlike(std::string(depth, '[') + std::string(depth - 1, ']'));
    std::string objects;
    for (std::size_t i = 0; i < depth; ++i) objects += "{\"k\":";
    expectAlike(objects + "1" + std::string(depth, '}'));
  }
}

// Small edits of valid texts, made the same way in every run.
TEST(SkipTest, EditedTextsAgree) {
  const std::string seeds[] = {
      R"({"name":"n1.example.test","ttl":307,"rdata":{"flags":["aa","rd"],"rtt_ms":1.5e-3,)"
      R"("dnssec":{"signed":true,"keys":[257,-256],"note":null}},"text":"v=spf1 \u00e9 \"q\""})",
      R"([ {"a" : [ ] , "b" : { } } , 0 , -0.0E+0 , "\\" , false ])"};
  std::mt19937 random(20270104);
  for (const std::string& seed : seeds) {
    expectAlike(seed);
    for (int n = 0; n < 20000; ++n) {
      std::string text = seed;
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
        const std::size_t at = random() % (text.size() + 1);
        const char c = kEdits[random() % kEdits.size()];
        switch (random() % 3) {
          case 0:
            if (at < text.size()) text[at] = c;
            break;
          case 1:
            text.insert(at, 1, c);
            break;
          default:
            if (at < text.size()) text.erase(at, 1);
        }
      }
      expectAlike(text);
      if (HasFailure()) return;
    }
  }
}

// The quick pass reads 64 bytes at a step from the value's first byte: the
// same values behind a string of every length, so that escapes, quotes and
// numbers fall on either side of a step's edge, whole, edited and cut.
TEST(SkipTest, ValuesAcrossStepEdgesAgree) {
  const std::string seeds[] = {
      R"(["\\\"","\\\\",1.5e-3,{"k":[true,null]},"\u00e9\"q", false])",
      R"({"a":"x\\y","b":-0,"c":[[],{}],"d":"\uD834\uDD1E","e":"\/\b\f\n\r\t"})"};
  std::mt19937 random(64);
  for (std::size_t filler = 0; filler < 140; ++filler) {
    for (const std::string& seed : seeds) {
      const std::string value = "[\"" + std::string(filler, 'x') + "\"," + seed + "]";
      expectAlike(value);
      for (std::size_t cut = filler; cut < value.size(); cut += 7)
        expectAlike(value.substr(0, cut));
      for (int n = 0; n < 40; ++n) {
        std::string text = value;
        const std::size_t at = filler + random() % (text.size() - filler);
        const char c = kEdits[random() % kEdits.size()];
        if (random() % 2 == 0) {
          text[at] = c;
        } else {
          text.insert(at, 1, c);
        }
        expectAlike(text);
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
