#include "text/unicode_space.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(UnicodeSpace, IsTheWhiteSpaceProperty) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces)
    EXPECT_TRUE(text::IsUnicodeSpace(c)) << std::hex << static_cast<unsigned>(c);
  // Format characters and neighbours that look like space but are not.
  const char32_t others[] = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x180E,
                             0x1FFF, 0x200B, 0x2060, 0xFEFF, 0x3001, 0x1F600};
  for (char32_t c : others)
    EXPECT_FALSE(text::IsUnicodeSpace(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(UnicodeSpace, TrimsBothEndsOfUtf8Text) {
  struct Row {
    std::string_view input, trimmed;
  };
  const Row rows[] = {
      {"  dns lookup  ", "dns lookup"},
      {"\t\n\v\f\r x \r\n", "x"},
      {"\u00A0\u3000\thttp://h:1/x\u2028\n", "http://h:1/x"},
      {"\u0085\u1680\u2000\u200A\u202F\u205Fx\u2029", "x"},
      {"a  \u3000 b", "a  \u3000 b"},                      // inside stays as typed
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},                  // zero width space, byte order mark
      {"\xC0\xA0x\xE0\x82\x85", "\xC0\xA0x\xE0\x82\x85"},  // overlong forms of spaces
      {"\xA0x\x80", "\xA0x\x80"},                          // stray continuation bytes
      {"x\xE3\x80", "x\xE3\x80"},                          // a cut-off U+3000
      {"\xC2\xA0\xC2", "\xC2"},
      {" \u00A0 ", ""},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(text::TrimUnicodeSpace(row.input), row.trimmed);
}

}  // namespace
