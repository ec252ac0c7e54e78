#pragma once

#include <map>
#include <string>
#include <string_view>

#include "wire/error.h"
#include "wire/object.h"
#include "wire/record.h"

namespace wire {

// A request body: a string-keyed map of texts.
using TextMap = std::map<std::string, std::string>;

// write body: one compact JSON object, members in ascending byte order of
// their keys, "{}" when empty, no white space, no final line feed. A map of
// texts never fails; the Expected keeps the contract of the other operations.
Expected<std::string> WriteBody(const TextMap& body);

// Appends `text` as a JSON string: quotes, backslashes, control characters,
// <, >, &, U+2028 and U+2029 escaped; invalid UTF-8 written as U+FFFD.
void AppendString(std::string& out, std::string_view text);

// Compact JSON of a free-form object; maps in key order at every level;
// "null" for the absent map; numbers as NumberText gives them.
std::string WriteObject(const Object& object);
std::string WriteValue(const Value& value);

// Compact JSON of a record: members in table order, the members marked
// Omit::kWhenEmpty left out when empty, points in time as RFC 3339 text.
// The desktop program never writes a record; the local service does.
template <Record R>
std::string WriteRecord(const R& record);

}  // namespace wire

#include "wire/writer_impl.h"
