#pragma once

#include <string_view>

#include "service/tools/tool_fn.h"

namespace service::tools {

// A launchable local utility: the member of the request body that carries
// its input (the tool's protocol::ParameterKey, the one the desktop sends),
// and the function that computes the reply.
struct LocalTool {
  std::string_view id;
  std::string_view key;
  ToolFn run;
};

// The utility with exactly this ID, or nullptr. Any thread.
const LocalTool* FindLocal(std::string_view id);

}  // namespace service::tools
