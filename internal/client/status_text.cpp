#include "client/status_text.h"

#include <utility>

#include "text/ascii_class.h"

namespace client::detail {

namespace {

constexpr std::pair<long, std::string_view> kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string_view trimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The part after the protocol version: "404 Not Found".
std::string_view afterVersion(std::string_view line) {
  line = trimLineEnd(line);
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return {};
  line.remove_prefix(space + 1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

}  // namespace

std::string_view ReasonPhrase(long code) {
  for (const auto& [c, phrase] : kPhrases) {
    if (c == code) return phrase;
  }
  return {};
}

long StatusCode(std::string_view statusLine) {
  const std::string_view rest = afterVersion(statusLine);
  long code = 0;
  std::size_t i = 0;
  for (; i < rest.size() && i < 3 && text::IsAsciiDigit(rest[i]); ++i)
    code = code * 10 + (rest[i] - '0');
  return i == 3 ? code : 0;
}

std::string StatusText(std::string_view statusLine) {
  const std::string_view rest = afterVersion(statusLine);
  std::size_t codeEnd = 0;
  while (codeEnd < rest.size() && rest[codeEnd] != ' ') ++codeEnd;
  const std::string_view code = rest.substr(0, codeEnd);
  // Only the one space after the code separates; the phrase stays as sent.
  std::string_view phrase = rest.substr(codeEnd);
  if (!phrase.empty()) phrase.remove_prefix(1);
  // A phrase of blanks is no phrase (HTTP/2 lines read "HTTP/2 404 ").
  if (phrase.find_first_not_of(" \t") == std::string_view::npos) {
    phrase = ReasonPhrase(StatusCode(statusLine));
  }

  std::string text(code);
  if (!phrase.empty()) text.append(" ").append(phrase);
  return text;
}

}  // namespace client::detail
