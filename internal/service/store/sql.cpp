#include "service/store/sql.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "protocol/words.h"

namespace service::store {
namespace {

namespace status = protocol::report_status;

std::string literal(std::string_view word) { return "'" + std::string(word) + "'"; }

std::string list(std::initializer_list<std::string_view> words) {
  std::string out = "(";
  for (const std::string_view w : words) {
    if (out.size() > 1) out += ", ";
    out += literal(w);
  }
  return out + ")";
}

}  // namespace

std::string Render(std::string_view text, const Dialect& dialect) {
  const std::pair<std::string_view, std::string> words[] = {
      {"{now}", std::string(dialect.nowMs)},
      {"{skip_locked}", std::string(dialect.skipLocked)},
      {"{for_update}", std::string(dialect.forUpdate)},
      {"{queued}", literal(status::kQueued)},
      {"{running}", literal(status::kRunning)},
      {"{unfinished}", list({status::kQueued, status::kRunning})},
      {"{finished}", list({status::kCompleted, status::kFailed, status::kCancelled})},
  };
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      bool replaced = false;
      for (const auto& [word, with] : words) {
        if (text.substr(i).starts_with(word)) {
          out += with;
          i += word.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    if (text[i] == '$' && dialect.questionMarks && i + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::int64_t Integer(const Row& row, std::size_t i) {
  if (i >= row.size() || !row[i]) return 0;
  std::int64_t v = 0;
  const std::string& s = *row[i];
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc{} && end == s.data() + s.size() ? v : 0;
}

const std::string& Text(const Row& row, std::size_t i) {
  static const std::string kEmpty;
  return i < row.size() && row[i] ? *row[i] : kEmpty;
}

std::string TextArray(std::span<const std::string_view> texts) {
  std::string out = "{";
  for (const std::string_view t : texts) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (const char c : t) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

}  // namespace service::store
