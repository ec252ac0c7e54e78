#include "service/http/request_parser.h"

#include "text/ascii_case.h"

namespace service::http {

std::string lowerTrimmed(std::string_view s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string_view::npos) return "";
  return text::AsciiLower(s.substr(from, s.find_last_not_of(" \t") - from + 1));
}

void appendListValue(std::optional<std::string>& field, std::string_view value) {
  if (!field) {
    field = std::string(value);
    return;
  }
  *field += ", ";
  *field += value;
}

}  // namespace service::http
