#pragma once

#include <string_view>
#include <vector>

#include "catalog/tool.h"

namespace cli {

// The tools the directory would list for `search`, in catalog order: the
// query is `search` trimmed of Unicode white space and lower-cased; a tool
// matches when its key "Name Category Purpose" (one space between, lower-
// cased the same way) or its ID (lower-cased) holds the query as one run, and
// every tool matches an empty query. Unlike the desktop's directory, the
// command line searches IDs: they are what `run` takes. Lower-casing is the
// simple mapping of the C.UTF-8 locale. Any thread.
std::vector<catalog::Tool> FilterTools(const std::vector<catalog::Tool>& tools,
                                       std::string_view search);

}  // namespace cli
