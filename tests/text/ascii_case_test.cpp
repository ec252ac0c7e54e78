#include "text/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiCase, MapsOnlyAsciiLetters) {
  struct Row {
    std::string input, lower, upper;
  };
  const Row rows[] = {
      {"Example.COM", "example.com", "EXAMPLE.COM"},
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of A-Z and a-z
      {"0-9_ ~", "0-9_ ~", "0-9_ ~"},
      {"\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4"},  // UTF-8 stays: no locale
      {std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(text::AsciiLower(row.input), row.lower) << row.input;
    EXPECT_EQ(text::AsciiUpper(row.input), row.upper) << row.input;
  }
  static_assert(text::AsciiLower('Z') == 'z' && text::AsciiUpper('a') == 'A');
  static_assert(text::AsciiLower('\xC4') == '\xC4');
}

TEST(AsciiCase, ComparesWithoutCase) {
  struct Row {
    std::string_view a, b;
    bool equal, startsWith;
  };
  const Row rows[] = {
      {"Location: /x", "location:", false, true},
      {"LOCATION", "location", true, true},
      {"locatio", "location", false, false},
      {"\xC3\x84", "\xC3\xA4", false, false},  // non-ASCII letters differ
      {"", "", true, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(text::EqualsAsciiNoCase(row.a, row.b), row.equal) << row.a << " / " << row.b;
    EXPECT_EQ(text::StartsWithAsciiNoCase(row.a, row.b), row.startsWith) << row.a << " / " << row.b;
  }
}

}  // namespace
