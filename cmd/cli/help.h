#pragma once

#include <string>

namespace cli {

// The text of velmora --help, its options from the table the command line
// is read with.
std::string HelpText();

}  // namespace cli
