#include "service/tools/mail/received.h"

#include <vector>

#include "service/net/records/tags.h"
#include "service/tools/mail/mail_date.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

// A word of the field, or a comment in parentheses (nested ones included).
struct Token {
  std::string text;
  bool comment = false;
};

std::vector<Token> tokens(std::string_view s) {
  std::vector<Token> out;
  std::string cur;
  int depth = 0;
  for (char c : s) {
    if (depth > 0) {
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) {
        out.push_back({cur, true});
        cur.clear();
        continue;
      }
      cur += c;
      continue;
    }
    if (c == '(') {
      if (!cur.empty()) out.push_back({cur, false});
      cur.clear();
      depth = 1;
    } else if (c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back({cur, false});
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back({cur, depth > 0});
  return out;
}

// The text between the first '[' and ']' ("[192.0.2.1]", "[IPv6:2001:db8::1]").
std::string bracketed(const std::string& s) {
  const auto open = s.find('[');
  const auto close = s.find(']', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  std::string a = s.substr(open + 1, close - open - 1);
  if (text::StartsWithAsciiNoCase(a, "ipv6:")) a.erase(0, 5);
  return a;
}

}  // namespace

ReceivedHop ParseReceived(std::string_view value) {
  ReceivedHop h;
  // The date follows the last ';' (RFC 5321 4.4).
  std::string_view clauses = value;
  if (const auto semi = value.rfind(';'); semi != std::string_view::npos) {
    h.date = records::Trim(value.substr(semi + 1));
    h.time = ParseMailDate(h.date);
    clauses = value.substr(0, semi);
  }
  const std::vector<Token> t = tokens(clauses);
  std::string* slot = nullptr;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].comment) {
      if (slot == &h.from && h.fromDetail.empty()) {
        h.fromDetail = t[i].text;
        h.fromAddress = bracketed(t[i].text);
      }
      continue;
    }
    const std::string word = text::AsciiLower(t[i].text);
    std::string* next = word == "from"   ? &h.from
                        : word == "by"   ? &h.by
                        : word == "with" ? &h.with
                        : word == "id"   ? &h.id
                        : word == "for"  ? &h.forWhom
                                         : nullptr;
    if (next && i + 1 < t.size() && !t[i + 1].comment) {
      *next = t[i + 1].text;
      slot = next;
      ++i;
    }
  }
  if (h.fromAddress.empty()) h.fromAddress = bracketed(h.from);
  for (std::string* s : {&h.forWhom, &h.id}) {
    if (s->size() >= 2 && s->front() == '<' && s->back() == '>') *s = s->substr(1, s->size() - 2);
  }
  return h;
}

}  // namespace service::tools
