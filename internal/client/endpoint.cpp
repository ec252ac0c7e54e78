#include "client/endpoint.h"

#include <curl/curl.h>

#include <memory>

namespace client::detail {

namespace {

// UTF-8 forms of the code points other than ASCII with the White_Space
// property: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t spaceAtFront(std::string_view s) {
  if (s.empty()) return 0;
  if (isAsciiSpace(s.front())) return 1;
  for (std::string_view w : kWideSpaces) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

std::size_t spaceAtBack(std::string_view s) {
  if (s.empty()) return 0;
  if (isAsciiSpace(s.back())) return 1;
  for (std::string_view w : kWideSpaces) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters a path, query or fragment may hold as they are.
bool mayStand(char c, bool inPath) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':  // sub-delims
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
      return true;
    case '?':
      return !inPath;
    default:
      return false;
  }
}

void appendEscaped(std::string& out, std::string_view part, bool inPath) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    const bool escapeSequence =
        c == '%' && i + 2 < part.size() && isHex(part[i + 1]) && isHex(part[i + 2]);
    if (mayStand(c, inPath) || escapeSequence) {
      out.push_back(c);
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The URL parser's view of scheme and authority: it checks the host syntax
// and the port range; scheme and the emptiness of the host are checked here
// because the parser accepts any scheme and reads "http:///x" as host "x".
bool authorityParses(std::string_view scheme, std::string_view authority) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return false;
  std::string text;
  text.append(scheme).append("://").append(authority).append("/");
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  char* host = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr)
    return false;
  const bool ok = host[0] != '\0';
  curl_free(host);
  return ok;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  while (std::size_t n = spaceAtFront(text)) text.remove_prefix(n);
  while (std::size_t n = spaceAtBack(text)) text.remove_suffix(n);
  return text;
}

std::optional<std::string> NormalizeEndpoint(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return std::nullopt;
  }

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text.front())) return std::nullopt;
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme.push_back(lower(c));
  }
  if (scheme != "http" && scheme != "https") return std::nullopt;

  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);

  const std::size_t authorityEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

  std::string_view host = authority;
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
    host.remove_prefix(at + 1);
  if (host.starts_with('[')) {
    host = host.substr(0, host.find(']'));  // "[" alone stays non-empty; the parser judges it
  } else if (const std::size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
    host = host.substr(0, portColon);
  }
  if (host.empty() || !authorityParses(scheme, authority)) return std::nullopt;

  const std::size_t hashAt = rest.find('#');
  const std::string_view beforeFragment = rest.substr(0, hashAt);
  const std::string_view fragment =
      hashAt == std::string_view::npos ? std::string_view{} : rest.substr(hashAt + 1);
  const std::size_t queryAt = beforeFragment.find('?');
  const std::string_view path = beforeFragment.substr(0, queryAt);

  std::string out = scheme;
  out.append("://").append(authority);
  appendEscaped(out, path, true);
  if (queryAt != std::string_view::npos) {
    out.push_back('?');
    appendEscaped(out, beforeFragment.substr(queryAt + 1), false);
  }
  if (!fragment.empty()) {
    out.push_back('#');
    appendEscaped(out, fragment, false);
  }
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace client::detail
