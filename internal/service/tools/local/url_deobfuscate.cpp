#include "service/tools/local/url_deobfuscate.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "service/tools/local/ip.h"
#include "service/tools/local/local_tool.h"
#include "text/ascii_case.h"
#include "text/hex.h"
#include "wire/utf8.h"

namespace service::tools {
namespace {

// Redirect targets are followed this deep; decoding repeats this often.
constexpr int kMaxRedirectDepth = 5;
constexpr int kMaxDecodeRounds = 5;
constexpr std::size_t kMaxInput = 16 * 1024;

// Replaces every occurrence of `from` (ASCII, any letter case) by `to`.
bool replaceAll(std::string& s, std::string_view from, std::string_view to) {
  const std::string needle = text::AsciiLower(from);
  std::string hay = text::AsciiLower(s);
  bool changed = false;
  std::size_t pos = 0;
  std::string out;
  std::size_t last = 0;
  while ((pos = hay.find(needle, last)) != std::string::npos) {
    out.append(s, last, pos - last).append(to);
    last = pos + needle.size();
    changed = true;
  }
  if (!changed) return false;
  out.append(s, last, std::string::npos);
  s = std::move(out);
  return true;
}

struct Refang {
  std::string_view from;
  std::string_view to;
};

// Longer forms first, so "[://]" is not taken apart by "[:]".
constexpr std::array kRefang{
    Refang{"hxxps", "https"}, Refang{"hxxp", "http"}, Refang{"hxtps", "https"},
    Refang{"hxtp", "http"},   Refang{"fxp", "ftp"},   Refang{"[://]", "://"},
    Refang{"[:]", ":"},       Refang{"[/]", "/"},     Refang{"[.]", "."},
    Refang{"(.)", "."},       Refang{"{.}", "."},     Refang{"[dot]", "."},
    Refang{"(dot)", "."},     Refang{"{dot}", "."},   Refang{"\\.", "."},
    Refang{"[@]", "@"},       Refang{"[at]", "@"},    Refang{"(at)", "@"},
};

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  wire::utf8::Append(out, static_cast<char32_t>(cp));
}

// Repeats `step` until the text no longer changes; returns the rounds that changed it.
template <class Step>
int untilStable(std::string& s, Step step) {
  int rounds = 0;
  while (rounds < kMaxDecodeRounds) {
    std::string next = step(s);
    if (next == s) break;
    s = std::move(next);
    ++rounds;
  }
  return rounds;
}

struct Parts {
  std::string scheme, userinfo, host, port, path, query, fragment;
};

Parts split(std::string_view url) {
  Parts p;
  std::string_view rest = url;
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    p.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    p.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (const std::size_t sep = rest.find("://"); sep != std::string_view::npos) {
    p.scheme = text::AsciiLower(rest.substr(0, sep));
    rest = rest.substr(sep + 3);
  } else if (rest.starts_with("//")) {
    rest = rest.substr(2);
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  p.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    p.userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  if (!authority.starts_with('[')) {
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      p.port = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
  }
  p.host = text::AsciiLower(authority);
  return p;
}

bool looksLikeUrl(std::string_view v) {
  const std::string l = text::AsciiLower(v.substr(0, 10));
  return l.starts_with("http://") || l.starts_with("https://") || l.starts_with("//") ||
         l.starts_with("hxxp") || l.starts_with("ftp://");
}

std::string refang(std::string s, std::vector<std::string>& changes) {
  for (const Refang& r : kRefang) {
    if (replaceAll(s, r.from, r.to)) {
      changes.push_back("replaced " + std::string(r.from) + " with " + std::string(r.to));
    }
  }
  return s;
}

std::string decodeAll(std::string s, std::vector<std::string>& changes) {
  if (const int n = untilStable(s, EntityDecode); n > 0) {
    changes.push_back("decoded HTML entities (" + std::to_string(n) +
                      (n == 1 ? " round)" : " rounds)"));
  }
  return s;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = text::HexValue(text[i + 1]);
      const int lo = text::HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string EntityDecode(std::string_view text) {
  struct Named {
    std::string_view name;
    char value;
  };
  static constexpr std::array kNamed{Named{"amp", '&'}, Named{"lt", '<'}, Named{"gt", '>'},
                                     Named{"quot", '"'}, Named{"apos", '\''}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t semi = text.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) {
      out.push_back('&');
      continue;
    }
    const std::string_view body = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (body.size() >= 2 && body[0] == '#') {
      const bool hex = body[1] == 'x' || body[1] == 'X';
      const std::string_view digits = body.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        const int d = hex ? text::HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0 || cp > 0x10FFFF) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
      }
      if (ok) {
        appendUtf8(out, cp);
        done = true;
      }
    } else {
      for (const Named& n : kNamed) {
        if (text::AsciiLower(body) == n.name) {
          out.push_back(n.value);
          done = true;
          break;
        }
      }
    }
    if (done) {
      i = semi;
    } else {
      out.push_back('&');
    }
  }
  return out;
}

namespace {

wire::Value describe(std::string_view raw, int depth, std::vector<std::string>& chain) {
  std::vector<std::string> changes;
  std::string url = decodeAll(refang(std::string(raw), changes), changes);
  std::string decoded = url;
  if (const int n = untilStable(decoded, PercentDecode); n > 0) {
    changes.push_back("decoded percent escapes (" + std::to_string(n) +
                      (n == 1 ? " round)" : " rounds)"));
  }
  const Parts parts = split(url);

  wire::Map m;
  m["url"] = Text(url);
  m["decoded"] = Text(decoded);
  wire::List changeList;
  for (auto& c : changes) changeList.push_back(Text(c));
  m["changes"] = wire::Value::Of(std::move(changeList));
  m["scheme"] = parts.scheme.empty() ? wire::Value() : Text(parts.scheme);
  m["host"] = Text(PercentDecode(parts.host));
  m["port"] = parts.port.empty() ? wire::Value() : Text(parts.port);
  m["path"] = Text(PercentDecode(parts.path));
  m["fragment"] = parts.fragment.empty() ? wire::Value() : Text(PercentDecode(parts.fragment));
  // "http://bank.example@evil.example/" goes to evil.example.
  m["userinfo"] = parts.userinfo.empty() ? wire::Value() : Text(PercentDecode(parts.userinfo));
  m["host_is_ip"] = Bool(ParseAddress(parts.host).has_value() ||
                         (parts.host.starts_with('[') && parts.host.ends_with(']')));

  wire::List params;
  wire::List redirects;
  std::string_view query = parts.query;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    std::string name = PercentDecode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    untilStable(value, PercentDecode);
    wire::Map p;
    p["name"] = Text(name);
    p["value"] = Text(value);
    params.push_back(wire::Value::Of(std::move(p)));
    if (looksLikeUrl(value) && depth < kMaxRedirectDepth) {
      chain.push_back(value);
      wire::Map target = describe(value, depth + 1, chain).asMap();
      target["parameter"] = Text(name);
      redirects.push_back(wire::Value::Of(std::move(target)));
    }
  }
  m["parameters"] = wire::Value::Of(std::move(params));
  m["redirects"] = wire::Value::Of(std::move(redirects));
  return wire::Value::Of(std::move(m));
}

}  // namespace

wire::Expected<wire::Map> UrlDeobfuscate(std::string_view input) {
  const std::string_view text = Trim(input);
  if (text.empty()) return wire::Fail("url-deobfuscate: enter a URL, defanged or not");
  if (text.size() > kMaxInput) {
    return wire::Fail("url-deobfuscate: the URL is longer than " + std::to_string(kMaxInput) +
                      " bytes");
  }
  std::vector<std::string> chain;
  wire::Map m = describe(text, 0, chain).asMap();
  m["input"] = Text(input);
  // The last URL a visitor would end up at if every redirect parameter were followed.
  std::string final = m["decoded"].asText();
  wire::List chainList;
  for (auto& c : chain) chainList.push_back(Text(c));
  if (!chain.empty()) final = chain.back();
  m["redirect_chain"] = wire::Value::Of(std::move(chainList));
  m["final_url"] = Text(final);
  return m;
}

}  // namespace service::tools
