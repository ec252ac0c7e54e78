#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service::net::records {

// A "k=v; k=v" record (DMARC, MTA-STS, TLS-RPT, BIMI): names lower-cased,
// values trimmed, in order. `errors` names each part that is not k=v and
// each repeated name.
struct TagList {
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<std::string> errors;

  // The first value of `name`, or nullptr.
  const std::string* Find(std::string_view name) const;
};

TagList ParseTags(std::string_view text);

std::string Trim(std::string_view s);
// Splits on `sep`, trimming each part and dropping empty ones.
std::vector<std::string> Split(std::string_view s, char sep);

}  // namespace service::net::records
