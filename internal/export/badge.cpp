#include "export/badge.h"

#include "protocol/words.h"

namespace report_export {

namespace cs = protocol::check_status;

std::string Badge::Text() const {
  std::string out;
  out.reserve(emoji.size() + 1 + word.size());
  out.append(emoji).append(" ").append(word);
  return out;
}

Badge StatusBadge(std::string_view status) {
  if (status == cs::kPass) return {"\u2705", "PASS", cs::kPass};
  if (status == cs::kFail) return {"\u274C", "FAIL", cs::kFail};
  if (status == cs::kWarn) return {"\u26A0\uFE0F", "WARN", cs::kWarn};
  if (status == cs::kInfo) return {"\u2139\uFE0F", "INFO", cs::kInfo};
  return {"\u23ED\uFE0F", "SKIP", cs::kSkip};
}

}  // namespace report_export
