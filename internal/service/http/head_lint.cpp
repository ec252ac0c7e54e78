#include "service/http/head_lint.h"

#include "text/ascii_case.h"

namespace service::http {
namespace {

constexpr std::string_view kAuthorization = "authorization:";

}  // namespace

std::size_t FindHeadEnd(std::string_view buffer) {
  for (std::size_t at = buffer.find('\n'); at != std::string_view::npos;
       at = buffer.find('\n', at + 1)) {
    const std::string_view rest = buffer.substr(at + 1);
    if (rest.starts_with('\n')) return at + 2;
    if (rest.starts_with("\r\n")) return at + 3;
  }
  return 0;
}

HeadLint LintHead(std::string_view head) {
  HeadLint out;
  const auto fail = [&](std::string why) {
    out.error = std::move(why);
    return out;
  };
  std::size_t lineStart = 0;
  bool first = true;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const auto c = static_cast<unsigned char>(head[i]);
    if (c == '\r') {
      if (i + 1 >= head.size() || head[i + 1] != '\n') return fail("a CR not followed by LF");
      continue;
    }
    if (c == '\n') {
      if (i == 0 || head[i - 1] != '\r') return fail("a line that ends in LF without CR");
      const std::string_view line = head.substr(lineStart, i - 1 - lineStart);
      if (!first && !line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        return fail("a header line that starts with white space (obsolete line folding)");
      }
      if (!first && !out.authorization && text::StartsWithAsciiNoCase(line, kAuthorization)) {
        std::string_view value = line.substr(kAuthorization.size());
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        out.authorization = std::string(value);
      }
      first = false;
      lineStart = i + 1;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return fail("a control character in the request head");
  }
  return out;
}

}  // namespace service::http
