#pragma once

#include <string_view>
#include <vector>

#include "catalog/tool.h"

namespace service::tools {

// The service's catalog in display order: the local utilities first, then
// the other tools ("implemented") grouped by category. Built once; any
// thread.
const std::vector<::catalog::Tool>& Catalog();

// The tool with exactly this ID, or nullptr.
const ::catalog::Tool* CatalogEntry(std::string_view id);

}  // namespace service::tools
