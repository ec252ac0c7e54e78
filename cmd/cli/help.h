#pragma once

#include <string_view>

namespace cli {

// The text of velmora --help.
extern const std::string_view kHelp;

}  // namespace cli
