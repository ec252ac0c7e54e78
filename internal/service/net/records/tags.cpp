#include "service/net/records/tags.h"

#include "text/ascii_case.h"

namespace service::net::records {

std::string Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  while (true) {
    const auto at = s.find(sep);
    std::string p = Trim(s.substr(0, at));
    if (!p.empty()) out.push_back(std::move(p));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

const std::string* TagList::Find(std::string_view name) const {
  for (const auto& [k, v] : tags) {
    if (k == name) return &v;
  }
  return nullptr;
}

TagList ParseTags(std::string_view text) {
  TagList out;
  for (const std::string& p : Split(text, ';')) {
    const auto eq = p.find('=');
    if (eq == std::string::npos || eq == 0) {
      out.errors.push_back("\"" + p + "\" is not a tag=value pair");
      continue;
    }
    std::string name = text::AsciiLower(Trim(std::string_view(p).substr(0, eq)));
    if (out.Find(name)) out.errors.push_back("tag \"" + name + "\" appears more than once");
    out.tags.emplace_back(std::move(name), Trim(std::string_view(p).substr(eq + 1)));
  }
  return out;
}

}  // namespace service::net::records
