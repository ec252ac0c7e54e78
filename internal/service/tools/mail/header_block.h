#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/tools/net_names.h"

namespace service::tools {

// One field of a message header: its name as written and its value with
// every fold and run of white space made one space.
struct HeaderField {
  std::string name;
  std::string value;
};

struct HeaderBlock {
  std::vector<HeaderField> fields;  // in the order of the block, top first
  // The block came without line breaks (pasted into a one-line entry):
  // fields were found by their names.
  bool lineBreaksLost = false;
  std::size_t skippedLines = 0;  // lines that were neither a field nor its continuation
};

// Splits a pasted header block into its fields. With line breaks, a field
// is a "Name: value" line and the lines that continue it (RFC 5322 2.2.3),
// up to the first empty line; without, a field starts wherever a known
// field name (or an X- name) follows white space and is followed by a colon
// and a space. Pure computation; any thread.
HeaderBlock SplitHeaders(std::string_view text);

// The fields named `name` (case-insensitive), in order.
std::vector<const HeaderField*> FieldsNamed(const HeaderBlock& block, std::string_view name);

}  // namespace service::tools
