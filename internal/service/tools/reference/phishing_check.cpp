#include <set>

#include "protocol/words.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/reports/domain.h"
#include "service/tools/dates.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/block_lists.h"
#include "service/tools/reference/rdap_client.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/targets.h"
#include "text/ascii_case.h"
#include "wire/utf8.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "phishing-check";
constexpr std::int64_t kFreshDays = 30;
constexpr std::size_t kManySubdomains = 4;
constexpr int kLikely = 6, kSuspicious = 3;

struct Signal {
  explicit Signal(std::string n) : name(std::move(n)) {}
  Signal(std::string n, bool f, int w, std::string d)
      : name(std::move(n)), found(f), weight(w), detail(std::move(d)) {}
  std::string name;
  bool found = false;
  int weight = 0;
  std::string detail;
};

struct RawUrl {
  std::string scheme, userinfo, host, port, rest;
};

RawUrl split(const std::string& s) {
  RawUrl u;
  std::string_view r = s;
  if (const auto sep = r.find("://"); sep != std::string_view::npos) {
    u.scheme = text::AsciiLower(r.substr(0, sep));
    r.remove_prefix(sep + 3);
  }
  const auto end = r.find_first_of("/?#");
  std::string_view auth = r.substr(0, end);
  if (end != std::string_view::npos) u.rest = std::string(r.substr(end));
  if (const auto at = auth.rfind('@'); at != std::string_view::npos) {
    u.userinfo = std::string(auth.substr(0, at));
    auth.remove_prefix(at + 1);
  }
  if (auth.find(':') != auth.rfind(':') && !auth.starts_with('[')) {
    u.host = std::string(auth);  // a bare IPv6 address, or no host at all
  } else if (auth.starts_with('[')) {
    const auto close = auth.find(']');
    u.host = std::string(auth.substr(0, close == std::string_view::npos ? auth.size() : close + 1));
    if (close != std::string_view::npos && close + 2 < auth.size())
      u.port = std::string(auth.substr(close + 2));
  } else {
    const auto colon = auth.rfind(':');
    u.host = std::string(auth.substr(0, colon));
    if (colon != std::string_view::npos) u.port = std::string(auth.substr(colon + 1));
  }
  return u;
}

// The IPv4 address a browser reads in a host written as numbers
// ("3232235777", "0xc0a80101", "0300.0250.1.1", "192.168.257"): up to four
// parts, each decimal, octal (leading 0) or hexadecimal (0x), the last one
// filling the bytes left. nullopt when the host is no such number.
std::optional<std::string> numericAddress(const std::string& host) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = host.find('.', start);
    parts.push_back(host.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // a final dot
  if (parts.empty() || parts.size() > 4) return std::nullopt;
  std::vector<unsigned long long> values;
  for (const std::string& p : parts) {
    const std::string l = text::AsciiLower(p);
    int base = 10;
    std::string digits = l;
    if (l.starts_with("0x")) {
      base = 16;
      digits = l.substr(2);
    } else if (l.size() > 1 && l[0] == '0') {
      base = 8;
      digits = l.substr(1);
    }
    if (l.empty() || (digits.empty() && base != 16)) return std::nullopt;
    unsigned long long v = 0;
    for (const char c : digits) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (d >= base || v > 0xFFFFFFFFULL) return std::nullopt;
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    values.push_back(v);
  }
  unsigned long long address = 0;
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    if (values[i] > 255) return std::nullopt;
    address |= values[i] << (8 * (3 - i));
  }
  const unsigned long long last = values.back();
  if (last >= (1ULL << (8 * (5 - values.size())))) return std::nullopt;
  address |= last;
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::string_view script(char32_t c) {
  if ((c >= '0' && c <= '9') || c == '-') return "";
  if ((c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF))
    return "Latin";
  if ((c >= 0x370 && c <= 0x3FF) || (c >= 0x1F00 && c <= 0x1FFF)) return "Greek";
  if (c >= 0x400 && c <= 0x52F) return "Cyrillic";
  if (c >= 0x530 && c <= 0x58F) return "Armenian";
  if (c >= 0x590 && c <= 0x5FF) return "Hebrew";
  if (c >= 0x600 && c <= 0x6FF) return "Arabic";
  if (c >= 0x900 && c <= 0x97F) return "Devanagari";
  if (c >= 0xE00 && c <= 0xE7F) return "Thai";
  if (c >= 0x10A0 && c <= 0x10FF) return "Georgian";
  if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF)) return "Han/Kana";
  if (c >= 0xAC00 && c <= 0xD7AF) return "Hangul";
  return "Other";
}

// Letters of other scripts (and a few Latin ones) drawn like ASCII letters.
char confusable(char32_t c) {
  switch (c) {
    case 0x0430:
      return 'a';
    case 0x0435:
      return 'e';
    case 0x043E:
      return 'o';
    case 0x0440:
      return 'p';
    case 0x0441:
      return 'c';
    case 0x0443:
      return 'y';
    case 0x0445:
      return 'x';
    case 0x0456:
      return 'i';
    case 0x0458:
      return 'j';
    case 0x0455:
      return 's';
    case 0x04BB:
      return 'h';
    case 0x0501:
      return 'd';
    case 0x051B:
      return 'q';
    case 0x051D:
      return 'w';
    case 0x043A:
      return 'k';
    case 0x03BF:
      return 'o';
    case 0x03B1:
      return 'a';
    case 0x03BD:
      return 'v';
    case 0x03C1:
      return 'p';
    case 0x03B9:
      return 'i';
    case 0x03BA:
      return 'k';
    case 0x03C5:
      return 'u';
    case 0x03C7:
      return 'x';
    case 0x0131:
      return 'i';
    case 0x0251:
      return 'a';
    case 0x0261:
      return 'g';
    default:
      return 0;
  }
}

// The code points of well-formed UTF-8 text; empty when it is not.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (const char* p = s.data(); p < s.data() + s.size();) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      out.push_back(b);
      ++p;
      continue;
    }
    const std::size_t n = wire::utf8::SequenceLength(p, s.data() + s.size());
    if (n == 0) return {};
    char32_t c = b & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
    out.push_back(c);
    p += n;
  }
  return out;
}

// What the labels of an ACE host show: mixed scripts and ASCII lookalikes.
void idnSignals(const std::string& ace, Signal& idn, Signal& mixed, Signal& lookalike) {
  auto name = reports::ParseDomain(ace);
  if (!name) return;
  for (const reports::Label& l : name->labels) {
    const std::string& label = l.ascii;
    if (!label.starts_with("xn--")) continue;
    const auto cps = codePoints(l.uLabel);
    if (!l.error.empty() || cps.empty()) {
      idn.found = true;
      idn.weight = 2;
      idn.detail = "the label " + label + " is not a valid international name";
      continue;
    }
    std::set<std::string_view> scripts;
    std::string skeleton;
    bool confusables = false, asciiOnly = true;
    for (const char32_t c : cps) {
      if (auto s = script(c); !s.empty()) scripts.insert(s);
      if (c < 0x80) {
        skeleton.push_back(static_cast<char>(c));
      } else if (const char a = confusable(c)) {
        skeleton.push_back(a);
        confusables = true;
      } else {
        asciiOnly = false;
      }
    }
    if (!idn.found) {
      idn.found = true;
      idn.weight = 1;
      idn.detail = "the host holds the international label " + label;
    }
    if (scripts.size() > 1) {
      std::string names;
      for (std::string_view s : scripts) names += (names.empty() ? "" : " and ") + std::string(s);
      mixed.found = true;
      mixed.weight = 4;
      mixed.detail = label + " mixes " + names + " letters";
    }
    if (confusables && asciiOnly) {
      lookalike.found = true;
      lookalike.weight = 4;
      lookalike.detail = label + " is drawn like \"" + skeleton + "\"";
    }
  }
}

// Names that people trust, and the endings that make a label pair look
// like a domain of its own ("paypal.com").
constexpr std::string_view kBrands[] = {
    "paypal",   "apple",    "icloud",  "microsoft", "office365",  "outlook",  "google",
    "gmail",    "amazon",   "netflix", "facebook",  "instagram",  "whatsapp", "linkedin",
    "dropbox",  "docusign", "adobe",   "chase",     "wellsfargo", "citibank", "hsbc",
    "barclays", "dhl",      "fedex",   "usps",      "coinbase",   "binance",  "steam"};
constexpr std::string_view kDomainEndings[] = {"com", "net", "org", "edu", "gov", "info",
                                               "biz", "co",  "io",  "uk",  "de",  "fr"};

// A trusted name or a whole domain spelled in the subdomains `sub` of
// `domain`: the reader sees "paypal.com", the browser goes to `domain`.
Signal brandInSubdomain(const std::string& sub, const std::string& domain) {
  const auto labels = records::Split(sub, '.');
  for (std::size_t i = 1; i < labels.size(); ++i) {
    for (std::string_view end : kDomainEndings) {
      if (labels[i] == end && !labels[i - 1].empty()) {
        return {"brand_in_subdomain", true, 4,
                "the subdomains spell " + labels[i - 1] + "." + labels[i] + ", but the site is " +
                    domain};
      }
    }
  }
  for (const std::string& label : labels) {
    for (const std::string& word : records::Split(label, '-')) {
      for (std::string_view brand : kBrands) {
        if (word == brand) {
          return {"brand_in_subdomain", true, 3,
                  "the subdomains of " + domain + " hold the name \"" + word + "\""};
        }
      }
    }
  }
  return Signal{"brand_in_subdomain"};
}

// Whether the host is an IP address, bare or written as a number; when it
// is, the address into `host`.
Signal addressSignal(const std::string& urlHost, std::string& host, bool& isAddress) {
  Signal ip{"ip_address_host"};
  if (const auto a = egress::Address::Parse(urlHost)) {
    ip = {"ip_address_host", true, 3, "the host is the bare address " + a->text()};
    host = a->text();
    isAddress = true;
  } else if (const auto numeric = numericAddress(urlHost)) {
    ip = {"ip_address_host", true, 4,
          "the host \"" + urlHost + "\" is the address " + *numeric + " written as a number"};
    host = *numeric;
    isAddress = true;
  }
  return ip;
}

// The signals the host name itself gives: a long subdomain chain,
// credential words and a brand in the subdomains, many hyphens.
void nameSignals(const std::string& host, const std::string& domain, std::vector<Signal>& signals) {
  const std::size_t hostLabels = records::Split(host, '.').size();
  const std::size_t baseLabels = records::Split(domain, '.').size();
  Signal chain{"long_subdomain_chain"};
  if (hostLabels - baseLabels >= kManySubdomains) {
    chain = {"long_subdomain_chain", true, 2,
             Plural(hostLabels - baseLabels, "label") + " before the registered domain " + domain};
  }
  signals.push_back(chain);
  Signal words{"credential_words"};
  const std::string sub =
      host.size() > domain.size() ? host.substr(0, host.size() - domain.size()) : "";
  for (std::string_view w : {"login", "signin", "verify", "account", "secure", "update", "banking",
                             "confirm", "wallet", "password"}) {
    if (sub.find(w) != std::string::npos) {
      words = {"credential_words", true, 2,
               "the subdomains of " + domain + " hold \"" + std::string(w) + "\""};
      break;
    }
  }
  signals.push_back(words);
  signals.push_back(brandInSubdomain(sub, domain));
  Signal hyphens{"many_hyphens"};
  std::string first = domain.substr(0, domain.find('.'));
  if (first.starts_with("xn--"))
    first = first.substr(4);  // the ACE prefix is no hyphen of the name
  if (std::count(first.begin(), first.end(), '-') >= 3)
    hyphens = {"many_hyphens", true, 1, domain + " holds many hyphens"};
  signals.push_back(hyphens);
}

// How long ago the registered domain was registered.
Signal freshness(const Env& env, const std::string& domain, const Budget& budget) {
  Signal fresh{"fresh_domain"};
  const Registration reg = FindRegistration(env, domain, budget);
  if (reg.created) {
    const std::int64_t days = (NowSeconds() - *reg.created) / 86400;
    fresh.detail = domain + " was registered " +
                   Plural(static_cast<std::size_t>(std::max<std::int64_t>(days, 0)), "day") +
                   " ago (" + reg.source + ")";
    if (days < kFreshDays) {
      fresh.found = true;
      fresh.weight = 3;
    }
  } else if (reg.unregistered) {
    fresh = {"fresh_domain", true, 3, domain + " is not registered (" + reg.errors.back() + ")"};
  } else {
    fresh.detail = "the registration date is unknown: " +
                   (reg.errors.empty() ? std::string("no source answered") : reg.errors.back());
  }
  return fresh;
}

// The domain block lists' answers, with their results into `lists`.
Signal blockLists(const Env& env, const std::string& domain, const Budget& budget,
                  wire::Map& lists) {
  Signal listed{"block_lists"};
  if (!env.tools.domainLists.empty() && !budget.Over()) {
    const ListAnswers a = AskLists(env, domain, env.tools.domainLists);
    if (a.listed) {
      listed = {"block_lists", true, 6,
                domain + " is listed on " + std::to_string(a.listed) + " of " +
                    Plural(env.tools.domainLists.size(), "list")};
    } else {
      listed.detail = "on none of the " +
                      Plural(env.tools.domainLists.size() - a.refused - a.failed, "list") +
                      " that answered";
    }
    lists = {{"results", wire::Value::Of(a.results)}, {"listed_count", Number(a.listed)}};
  }
  return listed;
}

// The sum of the weights of the signals found, with each signal as evidence.
int scoreOf(const std::vector<Signal>& signals, wire::List& evidence,
            std::vector<std::string>& found) {
  int score = 0;
  for (const Signal& sig : signals) {
    if (sig.found) {
      score += sig.weight;
      found.push_back(sig.name);
    }
    wire::Map m{{"signal", Text(sig.name)}, {"found", Bool(sig.found)}};
    if (sig.found) m["weight"] = Number(sig.weight);
    if (!sig.detail.empty()) m["detail"] = Text(sig.detail);
    evidence.push_back(MapValue(std::move(m)));
  }
  return score;
}

}  // namespace

wire::Expected<wire::Map> PhishingCheck(const Env& env, std::string_view input) {
  const std::string s = records::Trim(input);
  if (s.empty() || s.find_first_of(" \t") != std::string::npos)
    return BadInput(kId, "expected one URL, such as https://example.com/login");
  if (auto scheme = HostlessScheme(s))
    return BadInput(kId, "only http and https URLs are judged, not " + *scheme + ":");
  RawUrl u = split(s);
  if (!u.scheme.empty() && u.scheme != "http" && u.scheme != "https")
    return BadInput(kId, "only http and https URLs are judged, not " + u.scheme + ":");
  if (u.host.empty()) return BadInput(kId, "the URL has no host");
  const Budget budget(kToolBudget);
  std::vector<Signal> signals;
  std::string host;  // as the browser would go to it (ACE, lower case)
  bool isAddress = false;
  signals.push_back(addressSignal(u.host, host, isAddress));
  if (!isAddress && u.host.find(':') != std::string::npos)
    return BadInput(kId, "\"" + u.host + "\" is neither a host name nor an IP address");
  if (!isAddress) {
    auto ascii = ReadDomain(u.host);
    if (!ascii) return BadInput(kId, ascii.error().message);
    host = *ascii;
  }
  Signal userinfo{"userinfo"};
  if (!u.userinfo.empty()) {
    userinfo = {"userinfo", true, 4,
                "\"" + u.userinfo + "@\" comes before the host: the browser goes to " + host +
                    (u.userinfo.find('.') != std::string::npos ? ", not to " + u.userinfo : "")};
  }
  signals.push_back(userinfo);
  Signal idn{"international_name"}, mixed{"mixed_scripts"}, lookalike{"lookalike_name"};
  if (!isAddress) idnSignals(host, idn, mixed, lookalike);
  signals.insert(signals.end(), {idn, mixed, lookalike});

  std::string domain = host;
  if (!isAddress) {
    domain = RegisteredDomain(env, host);
    nameSignals(host, domain, signals);
  }
  Signal plain{"no_tls"};
  if (u.scheme == "http") plain = {"no_tls", true, 1, "plain http: nothing proves who answers"};
  signals.push_back(plain);
  Signal port{"unusual_port"};
  if (!u.port.empty() && u.port != "80" && u.port != "443")
    port = {"unusual_port", true, 1, "the URL names port " + u.port};
  signals.push_back(port);

  wire::Map lists;
  if (!isAddress) {
    signals.push_back(freshness(env, domain, budget));
    signals.push_back(blockLists(env, domain, budget, lists));
  }

  wire::List evidence;
  std::vector<std::string> found;
  const int score = scoreOf(signals, evidence, found);
  const std::string verdict = score >= kLikely       ? "likely phishing"
                              : score >= kSuspicious ? "suspicious"
                                                     : "no warning sign found";
  wire::Map reply{{"url", Text(s)},
                  {"host", Text(host)},
                  {"verdict", Text(verdict)},
                  {"status", Text(score >= kLikely       ? protocol::check_status::kFail
                                  : score >= kSuspicious ? protocol::check_status::kWarn
                                                         : protocol::check_status::kPass)},
                  {"score", Number(score)},
                  {"signals_found", Texts(found)},
                  {"evidence", wire::Value::Of(std::move(evidence))},
                  {"note", Text("judged on the service alone: no page is fetched")}};
  if (!isAddress) reply["registered_domain"] = Text(domain);
  if (!lists.empty()) reply["block_lists"] = MapValue(std::move(lists));
  return reply;
}

}  // namespace service::tools
