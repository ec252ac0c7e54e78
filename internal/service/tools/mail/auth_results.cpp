#include "service/tools/mail/auth_results.h"

#include "service/net/records/tags.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

// The text without comments in parentheses.
std::string uncommented(std::string_view s) {
  std::string out;
  int depth = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '"' && depth == 0) quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (depth == 0) out += c;
    if (!quoted && c == ')' && depth > 0) --depth;
  }
  return out;
}

std::string unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

AuthResults ParseAuthResults(std::string_view value) {
  AuthResults a;
  std::vector<std::string> parts = records::Split(uncommented(value), ';');
  // ARC-Authentication-Results begins with its instance, "i=1".
  if (!parts.empty() && text::AsciiLower(parts.front()).starts_with("i="))
    parts.erase(parts.begin());
  if (parts.empty()) return a;
  a.authservId =
      records::Split(parts.front(), ' ').empty() ? "" : records::Split(parts.front(), ' ')[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto words = records::Split(parts[i], ' ');
    if (words.empty()) continue;
    AuthResult r;
    for (std::size_t w = 0; w < words.size(); ++w) {
      const auto eq = words[w].find('=');
      if (eq == std::string::npos) continue;
      std::string key = text::AsciiLower(words[w].substr(0, eq));
      std::string val = unquoted(words[w].substr(eq + 1));
      if (w == 0) {
        r.method = key;
        // "dkim/1=pass" carries a version after the method.
        if (const auto slash = r.method.find('/'); slash != std::string::npos)
          r.method.resize(slash);
        r.result = text::AsciiLower(val);
      } else if (key == "reason") {
        r.reason = val;
      } else {
        r.properties.emplace_back(std::move(key), std::move(val));
      }
    }
    if (!r.method.empty() && r.method != "none") a.results.push_back(std::move(r));
  }
  return a;
}

}  // namespace service::tools
