#pragma once

#include <string>

#include "client/records.h"

namespace report_export {

// The report as the wire writer writes a record: members in table order,
// empty optional members left out. A record as a read makes it (evidence
// present, texts in valid UTF-8) reads back (wire::ReadPayload) into an equal
// one. Never fails; any thread.
std::string ToJson(const client::ReportDetail& report);

// The same JSON on one line, for JSON lines output: white space that raw
// evidence kept from the service is dropped (outside strings only), so it
// reads back into an equal record whenever the evidence was compact.
// Never fails; any thread.
std::string ToJsonLine(const client::ReportDetail& report);

// `json` without white space outside its strings (space, tab, line feed,
// carriage return). `json` must be JSON text, as the wire writer makes it.
std::string CompactJson(std::string_view json);

}  // namespace report_export
