#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace service::http {

// Where a request head ends in `buffer`: the offset after its empty line, or
// 0 while it is incomplete. Lines may end in LF alone here, so that a head
// of bare LF lines is found (and refused by LintHead) instead of waited for.
std::size_t FindHeadEnd(std::string_view buffer);

// What LintHead found in a complete head.
struct HeadLint {
  std::optional<std::string> error;          // why the head breaks the syntax (400)
  std::optional<std::string> authorization;  // the raw Authorization value (first one)
};

// Checks what the HTTP parser would let through of a complete head
// (request line, fields, empty line): every line ends in CR LF, no control
// character but HTAB, no obsolete line folding (a line that starts with
// white space). Also reads the Authorization value as sent, trailing white
// space included: the token must match it exactly. Any thread.
HeadLint LintHead(std::string_view head);

}  // namespace service::http
