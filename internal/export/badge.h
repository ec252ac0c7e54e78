#pragma once

#include <string>
#include <string_view>

namespace report_export {

// The status badge of a check: the emoji (with U+FE0F where the badge has
// one) and the word, shown together as "⚠️ WARN".
struct Badge {
  std::string_view emoji;
  std::string_view word;  // "PASS", "FAIL", "WARN", "INFO" or "SKIP"
  std::string_view key;   // "pass", "fail", "warn", "info" or "skip": a class name for styles

  // "✅ PASS": the emoji, one space, the word.
  std::string Text() const;
};

// The badge of a check status: "pass", "fail", "warn" and "info" (exact,
// case-sensitive) have their own; every other text gets SKIP. Any thread.
Badge StatusBadge(std::string_view status);

}  // namespace report_export
