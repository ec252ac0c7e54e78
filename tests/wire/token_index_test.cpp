// The index of token starts behind the quick pass: every way of indexing
// that this CPU runs gives what the portable one gives, and that is where
// the tokens start.
#include "wire/token_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using wire::detail::TokenCarry;
using wire::detail::TokenClassifier;
using wire::detail::TokenClassifiers;

// Bytes that mean something to the index, and some that do not.
const std::string kAlphabet =
    "{}[],:\"\\ \t\n\r\x01\x1f\x7f\x80\xff"
    "0-9.eEtrufalsnu0aF";

std::string randomText(std::mt19937& random, std::size_t size) {
  std::string s(size, ' ');
  for (char& c : s) {
    c = random() % 4 == 0 ? static_cast<char>(random() % 256)
                          : kAlphabet[random() % kAlphabet.size()];
  }
  return s;
}

struct Indexed {
  std::vector<std::ptrdiff_t> starts;  // offsets of the token starts
  bool stopped = false;
  friend bool operator==(const Indexed&, const Indexed&) = default;
};

// All token starts of `text` as one way of indexing finds them, `blocks`
// at a step.
Indexed indexWith(const TokenClassifier& way, const std::string& text, int blocks) {
  Indexed out;
  const char* from = text.data();
  const char* const end = text.data() + text.size();
  TokenCarry carry;
  std::vector<const char*> starts(static_cast<std::size_t>(blocks) * 64 + 32);
  while (!out.stopped && from < end) {
    const int n = way.index(from, end, blocks, carry, starts.data(), out.stopped);
    for (int i = 0; i < n; ++i)
      out.starts.push_back(starts[static_cast<std::size_t>(i)] - text.data());
  }
  return out;
}

TEST(TokenIndexTest, EveryClassifierGivesThePortableMasks) {
  const std::vector<TokenClassifier> ways = TokenClassifiers();
  ASSERT_EQ(ways.front().name, "portable");
  std::mt19937 random(20270104);
  std::string all(256, ' ');
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<char>(i);
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < 256; at += 64) blocks.push_back(all.substr(at, 64));
  for (int n = 0; n < 2000; ++n) blocks.push_back(randomText(random, 64));
  for (const std::string& block : blocks) {
    const wire::detail::TokenMasks expected = ways.front().classify(block.data());
    for (const TokenClassifier& way : ways) {
      const wire::detail::TokenMasks m = way.classify(block.data());
      ASSERT_EQ(m.quote, expected.quote) << way.name;
      ASSERT_EQ(m.backslash, expected.backslash) << way.name;
      ASSERT_EQ(m.structural, expected.structural) << way.name;
      ASSERT_EQ(m.upToSpace, expected.upToSpace) << way.name;
      ASSERT_EQ(m.control, expected.control) << way.name;
    }
  }
}

TEST(TokenIndexTest, EveryWayFindsTheSameStartsInAnySteps) {
  const std::vector<TokenClassifier> ways = TokenClassifiers();
  std::mt19937 random(7);
  for (int n = 0; n < 3000; ++n) {
    const std::string text = randomText(random, random() % 400);
    const Indexed expected = indexWith(ways.front(), text, 1);
    for (const TokenClassifier& way : ways) {
      for (int blocks : {1, 3, 4}) {
        ASSERT_EQ(indexWith(way, text, blocks), expected) << way.name << " " << blocks;
      }
    }
  }
}

TEST(TokenIndexTest, FindsTheTokenStarts) {
  struct Case {
    std::string text;
    std::vector<std::ptrdiff_t> starts;
    bool stopped;
  };
  // A string is one token however long, and escapes do not end it, across
  // the edge of a block too: the backslash at 127 escapes the one at 128.
  const std::string longText =
      "[\"" + std::string(71, 'x') + "\\\"" + std::string(70, '\\') + "\",12 ,true]";
  const Case cases[] = {
      {R"({"a\"b":[1, -2.5e3,true],"c":"\u00e9"})",
       {0, 1, 7, 8, 9, 10, 12, 18, 19, 23, 24, 25, 28, 29, 37},
       false},
      {"  [ null ,\n\t\"x\" ]\r", {2, 4, 9, 12, 16}, false},
      {"[1x, \"a\"b]", {0, 1, 3, 5, 8, 9}, false},
      {longText, {0, 1, 146, 147, 150, 151, 155}, false},
      // The index ends before a byte that no valid text holds where it is.
      {"[\"a\x01\"] 1", {0, 1}, true},
      {"[1,\x0b 2]", {0, 1, 2}, true},
      {"[\"\\x\", 2]", {0, 1}, true},
      {"[\"\\u12g4\", 2]", {0, 1}, true},
      {"[\"\\u00e9\", 2]", {0, 1, 9, 11, 12}, false},
  };
  for (const TokenClassifier& way : TokenClassifiers()) {
    for (const Case& c : cases) {
      const Indexed found = indexWith(way, c.text, 1);
      EXPECT_EQ(found.starts, c.starts) << way.name << " " << c.text;
      EXPECT_EQ(found.stopped, c.stopped) << way.name << " " << c.text;
    }
  }
}

}  // namespace
