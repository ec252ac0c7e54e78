// Where the reply reader finds the end of the first value must not depend on
// how the body is cut into chunks, whatever the body holds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "wire/reader.h"

namespace {

// The bytes the reader hands to the decode (or a mark when it gives none),
// and the outcome.
std::string scan(const std::string& body, std::size_t chunk) {
  std::string value = "<none>";
  wire::ReplyReader reader([&value](std::string_view v, const wire::ReadLimits&) {
    value = std::string(v);
    return wire::Expected<void>{};
  });
  std::size_t at = 0;
  while (at < body.size() && !reader.Feed(std::string_view(body).substr(at, chunk))) at += chunk;
  const wire::Expected<void> outcome = reader.Finish();
  return value + "|" + (outcome ? "" : outcome.error().message);
}

TEST(ReplyChunksTest, EditedBodiesEndAlikeInAnyChunks) {
  // Long strings with escapes, brackets inside strings, runs of backslashes.
  std::string seed = R"({"evidence":{"text":"a \"quoted\" [x] {y} \\\\\" \\ end","list":[)";
  for (int i = 0; i < 12; ++i) {
    seed += R"({"name":"n)" + std::to_string(i) + R"(.example.test","v":[1,2,{"k":"\\"}]},)";
  }
  // Bytes after the value, more than a block of them, that must not count.
  seed += R"("tail \u00e9 ]]]"]},"id":"x"} trailing [ { ")" + std::string(100, '[');
  const std::string alphabet = "\"\\\\\\{}[] ,:a1";
  std::mt19937 random(20270104);
  for (int n = 0; n < 4000; ++n) {
    std::string body = seed;
    for (int edits = static_cast<int>(random() % 4); edits > 0; --edits) {
      const std::size_t at = random() % (body.size() + 1);
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          if (at < body.size()) body[at] = c;
          break;
        case 1:
          body.insert(at, 1, c);
          break;
        default:
          if (at < body.size()) body.erase(at, 1);
      }
    }
    const std::string whole = scan(body, body.size());
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100}}) {
      ASSERT_EQ(scan(body, chunk), whole) << "chunks of " << chunk << ": " << body;
    }
  }
}

}  // namespace
