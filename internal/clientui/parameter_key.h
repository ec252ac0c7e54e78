#pragma once

#include <string_view>

namespace clientui {

// The member name under which a tool's one input value is sent, chosen from
// the tool's ID by exact, case-sensitive comparison of the whole ID; "input"
// for an ID not in the table. Never fails; any thread.
std::string_view parameterKey(std::string_view toolID);

}  // namespace clientui
