#include "text/hex.h"

#include <gtest/gtest.h>

namespace {

TEST(Hex, DigitsAndValues) {
  for (unsigned v = 0; v < 16; ++v) {
    EXPECT_EQ(text::HexValue(text::HexDigit(v)), static_cast<int>(v));
    EXPECT_EQ(text::HexValue(text::UpperHexDigit(v)), static_cast<int>(v));
  }
  EXPECT_EQ(text::HexDigit(0xAB), 'b');  // the low four bits only
  EXPECT_EQ(text::UpperHexDigit(0xAB), 'B');
  struct Row {
    char c;
    int value;
  };
  const Row rows[] = {{'0', 0},  {'9', 9},   {'a', 10},   {'F', 15}, {'f', 15},
                      {'/', -1}, {':', -1},  {'@', -1},   {'G', -1}, {'`', -1},
                      {'g', -1}, {'\0', -1}, {'\xC3', -1}};
  for (const Row& row : rows) {
    EXPECT_EQ(text::HexValue(row.c), row.value) << row.c;
    EXPECT_EQ(text::IsHexDigit(row.c), row.value >= 0) << row.c;
  }
}

}  // namespace
