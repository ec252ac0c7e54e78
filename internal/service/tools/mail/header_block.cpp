#include "service/tools/mail/header_block.h"

#include "service/net/records/tags.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Folds and runs of white space become one space; the ends are trimmed.
std::string squeeze(std::string_view s) {
  std::string out;
  bool gap = false;
  for (char c : s) {
    if (space(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

// A field name: printable US-ASCII without the colon (RFC 5322 2.2).
bool fieldName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < 33 || c > 126 || c == ':') return false;
  }
  return true;
}

// The names looked for when the line breaks are gone.
constexpr std::string_view kKnown[] = {
    "received",
    "return-path",
    "from",
    "to",
    "cc",
    "bcc",
    "subject",
    "date",
    "message-id",
    "reply-to",
    "sender",
    "delivered-to",
    "in-reply-to",
    "references",
    "authentication-results",
    "arc-authentication-results",
    "arc-message-signature",
    "arc-seal",
    "dkim-signature",
    "received-spf",
    "mime-version",
    "content-type",
    "content-transfer-encoding",
    "user-agent",
    "list-unsubscribe",
    "list-unsubscribe-post",
    "list-id",
    "precedence",
    "feedback-id",
    "thread-topic",
    "thread-index",
    "importance",
    "content-language",
    "accept-language",
    "auto-submitted",
    "organization",
};

// The length of the field name that starts `s` when it is one of the known
// names or an X- name, followed by ": " (or ":" at the end); else 0.
std::size_t knownNameAt(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return 0;
  if (colon + 1 < s.size() && !space(s[colon + 1])) return 0;
  const std::string name = text::AsciiLower(s.substr(0, colon));
  for (std::string_view k : kKnown) {
    if (name == k) return colon;
  }
  if (name.size() > 2 && name.starts_with("x-")) {
    for (char c : name) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return 0;
    }
    return colon;
  }
  return 0;
}

}  // namespace

HeaderBlock SplitHeaders(std::string_view text) {
  HeaderBlock b;
  if (text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos) {
    std::string current;
    bool have = false;
    const auto flush = [&] {
      if (!have) return;
      const auto colon = current.find(':');
      b.fields.push_back(
          {records::Trim(current.substr(0, colon)), squeeze(current.substr(colon + 1))});
      have = false;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find_first_of("\r\n", start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(start, end - start);
      start = end + 1;
      if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
        ++start;
      if (line.find_first_not_of(" \t") == std::string_view::npos) {
        if (have) break;  // the empty line that ends the header
        continue;         // blank lines before it, from pasting
      }
      if (space(line.front()) && have) {
        current += ' ';
        current += line;
        continue;
      }
      const auto colon = line.find(':');
      if (colon != std::string_view::npos && fieldName(records::Trim(line.substr(0, colon)))) {
        flush();
        current = std::string(line);
        have = true;
      } else {
        ++b.skippedLines;
      }
      if (end == text.size()) break;
    }
    flush();
    return b;
  }
  b.lineBreaksLost = true;
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // offset, name length
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && !space(text[i - 1])) continue;
    if (const std::size_t n = knownNameAt(text.substr(i)); n > 0) {
      starts.emplace_back(i, n);
      i += n;
    }
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const auto [at, n] = starts[k];
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1].first : text.size();
    b.fields.push_back(
        {std::string(text.substr(at, n)), squeeze(text.substr(at + n + 1, end - at - n - 1))});
  }
  return b;
}

std::vector<const HeaderField*> FieldsNamed(const HeaderBlock& block, std::string_view name) {
  std::vector<const HeaderField*> out;
  for (const HeaderField& f : block.fields) {
    if (text::EqualsAsciiNoCase(f.name, name)) out.push_back(&f);
  }
  return out;
}

}  // namespace service::tools
