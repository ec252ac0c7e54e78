#include "tool_filter.h"

#include <string>

#include "terminal_text.h"
#include "text/unicode_space.h"

namespace cli {

std::vector<catalog::Tool> FilterTools(const std::vector<catalog::Tool>& tools,
                                       std::string_view search) {
  const std::string query = SimpleLower(text::TrimUnicodeSpace(search));
  std::vector<catalog::Tool> out;
  for (const catalog::Tool& tool : tools) {
    if (!query.empty()) {
      const std::string key = SimpleLower(tool.Name + " " + tool.Category + " " + tool.Purpose);
      if (key.find(query) == std::string::npos &&
          SimpleLower(tool.ID).find(query) == std::string::npos)
        continue;
    }
    out.push_back(tool);
  }
  return out;
}

}  // namespace cli
