#include "export/json.h"

#include "wire/writer.h"

namespace report_export {

std::string ToJson(const client::ReportDetail& report) { return wire::WriteRecord(report); }

std::string CompactJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    if (inString) {
      out.push_back(c);
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') inString = true;
    out.push_back(c);
  }
  return out;
}

std::string ToJsonLine(const client::ReportDetail& report) { return CompactJson(ToJson(report)); }

}  // namespace report_export
