#include "arrived_checks.h"

#include <algorithm>

#include "console.h"
#include "table.h"

namespace cli {

void ArrivedChecks::Take(const queue::ProgressEvent& event) {
  if (event.CheckID.empty()) return;
  const auto found = std::find_if(checks_.begin(), checks_.end(),
                                  [&event](const Check& c) { return c.id == event.CheckID; });
  if (found != checks_.end()) {
    // An event without words says nothing newer about the check.
    if (!event.Message.empty()) found->message = event.Message;
    return;
  }
  checks_.push_back({event.CheckID, event.Message});
}

std::string ArrivedChecks::Render(bool colour) const {
  if (checks_.empty()) return {};
  std::string out =
      Paint("Checks that arrived before the report could not be fetched:", "1", colour);
  out.append("\n");
  Table table({"CHECK", "LAST EVENT"});
  for (const Check& c : checks_) table.Add({{c.id}, {c.message}});
  out.append(table.Render(colour));
  return out;
}

}  // namespace cli
