#include "client/endpoint.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "text/ascii_case.h"
#include "text/ascii_class.h"
#include "text/control.h"
#include "text/hex.h"

namespace client::detail {

namespace {

// Characters a path, query or fragment may hold as they are.
bool mayStand(char c, bool inPath) {
  if (text::IsAsciiAlpha(c) || text::IsAsciiDigit(c)) return true;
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
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    const bool escapeSequence = c == '%' && i + 2 < part.size() && text::IsHexDigit(part[i + 1]) &&
                                text::IsHexDigit(part[i + 2]);
    if (mayStand(c, inPath) || escapeSequence) {
      out.push_back(c);
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(text::UpperHexDigit(b >> 4));
      out.push_back(text::UpperHexDigit(b));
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

std::optional<std::string> NormalizeEndpoint(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), text::IsControl)) return std::nullopt;

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !text::IsAsciiAlpha(text.front()))
    return std::nullopt;
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    if (!text::IsAsciiAlpha(c) && !text::IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
    scheme.push_back(text::AsciiLower(c));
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
