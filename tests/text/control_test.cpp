#include "text/control.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::ControlEscape;

TEST(Control, EscapesControlCharactersOnly) {
  struct Row {
    std::string input, hex, shortForms;
  };
  const Row rows[] = {
      {"/api/v1/reports/x", "/api/v1/reports/x", "/api/v1/reports/x"},
      {"a\nb\r\tc", "a\\x0ab\\x0d\\x09c", "a\\nb\\r\\tc"},
      {std::string("\0\x1b[0m\x1f", 6), "\\x00\\x1b[0m\\x1f", "\\x00\\x1b[0m\\x1f"},
      {"del\x7f", "del\\x7f", "del\\x7f"},
      // Space, quotes, backslashes and UTF-8 (C1 controls as bytes included) stand as they are.
      {" \"\\\xC2\x85\xC3\xA4", " \"\\\xC2\x85\xC3\xA4", " \"\\\xC2\x85\xC3\xA4"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(text::EscapeControls(row.input), row.hex);
    EXPECT_EQ(text::EscapeControls(row.input, ControlEscape::kShortForms), row.shortForms);
  }
  static_assert(text::IsControl('\0') && text::IsControl('\x1f') && text::IsControl('\x7f'));
  static_assert(!text::IsControl(' ') && !text::IsControl('\x80') && !text::IsControl('~'));
}

}  // namespace
