// The command-line reader both programs use: each word read in order, with
// its value and where it stood; what stops the reading; the help layout.
#include "cmdline/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cmdline::Group;
using cmdline::Word;

const std::vector<Group> kGroups{
    {"", {{"--listen", "", "HOST:PORT", "where"}, {"--quiet", "-q", "", "no progress"}}},
    {"More:", {{"--very-long-option-name", "", "VALUE", "first line\nsecond line"}}},
};

std::string shown(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) {
    out += std::to_string(w.position) + ":" + (w.name.empty() ? "operand" : w.name) +
           (w.known || w.name.empty() ? "" : "?") + (w.value ? "=" + *w.value : "") + " ";
  }
  return out;
}

TEST(Cmdline, ReadsEachWordInOrder) {
  const struct {
    std::vector<std::string> args;
    std::string words;
  } cases[] = {
      {{"--listen", "a:1", "--listen=b:2"}, "1:--listen=a:1 3:--listen=b:2 "},
      {{"--listen=", "x"}, "1:--listen= 2:operand=x "},  // an empty value
      {{"--listen", "-x"}, "1:--listen=-x "},            // a value may start with '-'
      {{"-q", "--quiet", "run"}, "1:--quiet 2:--quiet 3:operand=run "},
      {{"--lis", "x"}, "1:--lis? 2:operand=x "},  // never abbreviated
      {{"--secret=hunter2"}, "1:--secret? "},     // an unknown option's value is not kept
      {{"-", "--", "--listen", "-q"}, "1:operand=- 3:operand=--listen 4:operand=-q "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto read = cmdline::Read(c.args, kGroups);
    ASSERT_TRUE(read) << read.error().name;
    EXPECT_EQ(shown(*read), c.words);
  }
}

TEST(Cmdline, StopsAtAMissingValueOrAValueForASwitch) {
  auto missing = cmdline::Read(std::vector<std::string>{"-q", "--listen"}, kGroups);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().name, "--listen");
  EXPECT_TRUE(missing.error().missingValue);
  // Nor is a known option taken for the value a forgotten one would have.
  auto forgotten = cmdline::Read(std::vector<std::string>{"--listen", "-q"}, kGroups);
  ASSERT_FALSE(forgotten);
  EXPECT_EQ(forgotten.error().name, "--listen");
  auto unwanted = cmdline::Read(std::vector<std::string>{"--quiet=yes"}, kGroups);
  ASSERT_FALSE(unwanted);
  EXPECT_EQ(unwanted.error().name, "--quiet");
  EXPECT_FALSE(unwanted.error().missingValue);
}

TEST(Cmdline, HelpAlignsEachOptionsText) {
  EXPECT_EQ(cmdline::Help(kGroups),
            "  --listen HOST:PORT    where\n"
            "  -q, --quiet           no progress\n"
            "\n"
            "More:\n"
            "  --very-long-option-name VALUE\n"
            "                        first line\n"
            "                        second line\n");
}

}  // namespace
