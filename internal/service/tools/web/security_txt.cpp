#include <map>

#include "protocol/words.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dates.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "security-txt";
constexpr std::int64_t kYear = 365 * 86400;

// The fields of the file format and how often each may appear (0: any).
struct FieldRule {
  std::string_view name;
  int maxCount;
  bool uri;
};
constexpr FieldRule kFields[] = {
    {"acknowledgments", 0, true},
    {"canonical", 0, true},
    {"contact", 0, true},
    {"encryption", 0, true},
    {"expires", 1, false},
    {"hiring", 0, true},
    {"policy", 0, true},
    {"preferred-languages", 1, false},
    {"csaf", 0, true},
};

const FieldRule* rule(const std::string& name) {
  for (const FieldRule& r : kFields) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

struct Parsed {
  bool isSigned = false;
  bool signatureComplete = false;
  std::vector<std::pair<std::string, std::string>> fields;  // name lower case, value
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::string> unknown;
};

// The lines of the file, with a PGP clear-signed frame taken off.
Parsed parse(const std::string& body) {
  Parsed p;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  std::size_t from = 0, to = lines.size();
  if (!lines.empty() && lines[0] == "-----BEGIN PGP SIGNED MESSAGE-----") {
    p.isSigned = true;
    from = 1;
    while (from < lines.size() && !lines[from].empty()) ++from;  // armor headers ("Hash: ...")
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (lines[i] == "-----BEGIN PGP SIGNATURE-----") {
        to = i;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
          if (lines[j] == "-----END PGP SIGNATURE-----") p.signatureComplete = true;
        }
        break;
      }
    }
    if (!p.signatureComplete)
      p.errors.push_back("the PGP signature block is missing or not closed");
  }
  for (std::size_t i = from; i < to; ++i) {
    std::string line = lines[i];
    if (p.isSigned && line.starts_with("- ")) line = line.substr(2);  // dash-escaped
    const std::string trimmed = records::Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || line[colon - 1] == ' ') {
      p.errors.push_back("line " + std::to_string(i + 1) + " is not \"Field: value\": " + trimmed);
      continue;
    }
    const std::string name = text::AsciiLower(line.substr(0, colon));
    const std::string value = records::Trim(line.substr(colon + 1));
    if (!rule(name)) {
      p.unknown.push_back(line.substr(0, colon));
      continue;
    }
    p.fields.emplace_back(name, value);
  }
  return p;
}

std::vector<std::string> valuesOf(const Parsed& p, std::string_view name) {
  std::vector<std::string> out;
  for (const auto& [k, v] : p.fields) {
    if (k == name) out.push_back(v);
  }
  return out;
}

void judge(Parsed& p, const std::string& fetchedUrl, bool https) {
  std::map<std::string, int> counts;
  for (const auto& [k, v] : p.fields) {
    ++counts[k];
    const FieldRule* r = rule(k);
    if (!r->uri) continue;
    const std::string l = text::AsciiLower(v);
    const bool known = l.starts_with("https://") || l.starts_with("http://") ||
                       l.starts_with("mailto:") || l.starts_with("tel:") || l.starts_with("dns:") ||
                       l.starts_with("openpgp4fpr:");
    if (!known) {
      p.errors.push_back(k + " \"" + v + "\" is not a URI");
    } else if (l.starts_with("http://")) {
      p.errors.push_back(k + " \"" + v + "\" must use https, not http");
    }
  }
  for (const FieldRule& r : kFields) {
    if (r.maxCount && counts[std::string(r.name)] > r.maxCount)
      p.errors.push_back(std::string(r.name) + " appears more than once");
  }
  if (counts["contact"] == 0) p.errors.push_back("Contact is missing (it is required)");
  const auto expires = valuesOf(p, "expires");
  if (expires.empty()) {
    p.errors.push_back("Expires is missing (it is required)");
  } else if (auto when = ParseRfc3339(expires.front()); !when) {
    p.errors.push_back("Expires \"" + expires.front() + "\" is not an RFC 3339 date");
  } else if (*when <= NowSeconds()) {
    p.errors.push_back("Expires " + expires.front() + " is in the past: the file is stale");
  } else if (*when - NowSeconds() > kYear) {
    p.warnings.push_back("Expires is more than a year ahead; a shorter time is advised");
  }
  const auto canonical = valuesOf(p, "canonical");
  if (!canonical.empty()) {
    bool listed = false;
    for (const std::string& c : canonical) listed = listed || c == fetchedUrl;
    if (!listed) p.warnings.push_back("Canonical does not list " + fetchedUrl);
  } else if (p.isSigned) {
    p.warnings.push_back("a signed file should name its Canonical location");
  }
  if (!https) p.errors.push_back("the file must be served over HTTPS");
}

}  // namespace

wire::Expected<wire::Map> SecurityTxt(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  wire::List tried;
  std::optional<Walk> found;
  std::string foundAt;
  for (std::string_view path : {"/.well-known/security.txt", "/security.txt"}) {
    const std::string url = WithPath(*target, path);
    auto walk = WalkRedirects(env, url, 5, budget, WebFetchOptions(env, budget));
    if (!walk) {
      if (egress::IsRefusal(walk.error())) return std::unexpected(Prefixed(kId, walk.error()));
      tried.push_back(MapValue({{"url", Text(url)}, {"error", Text(walk.error().message)}}));
      continue;
    }
    tried.push_back(
        MapValue({{"url", Text(url)}, {"status", Number(static_cast<double>(walk->last.status))}}));
    if (walk->last.status == 200) {
      found = std::move(*walk);
      foundAt = std::string(path);
      break;
    }
  }
  wire::Map reply{{"origin", Text(target->origin)}, {"tried", wire::Value::Of(std::move(tried))}};
  if (!found) {
    reply["found"] = Bool(false);
    reply["verdict"] = Text("no security.txt at " + target->origin);
    reply["status"] = Text(protocol::check_status::kWarn);
    return reply;
  }
  const std::string finalUrl = found->hops.back().url;
  Parsed p = parse(found->last.body);
  judge(p, finalUrl, text::AsciiLower(finalUrl).starts_with("https://"));
  if (foundAt != "/.well-known/security.txt")
    p.warnings.push_back("found only at the legacy path /security.txt");
  const std::string* type = FindHeader(found->last.headers, "content-type");
  if (!type || !text::AsciiLower(*type).starts_with("text/plain")) {
    p.errors.push_back("Content-Type is " + (type ? "\"" + *type + "\"" : std::string("missing")) +
                       ", not text/plain");
  }
  wire::Map fields;
  for (const auto& [k, v] : p.fields) {
    auto it = fields.find(k);
    if (it == fields.end()) it = fields.emplace(k, wire::Value::Of(wire::List{})).first;
    it->second.asList().push_back(Text(v));
  }
  reply["found"] = Bool(true);
  reply["url"] = Text(finalUrl);
  reply["legacy_path"] = Bool(foundAt != "/.well-known/security.txt");
  reply["fields"] = MapValue(std::move(fields));
  reply["signed"] = Bool(p.isSigned);
  reply["errors"] = Texts(p.errors);
  reply["warnings"] = Texts(p.warnings);
  reply["unknown_fields"] = Texts(p.unknown);
  reply["valid"] = Bool(p.errors.empty());
  if (auto e = valuesOf(p, "expires"); !e.empty()) {
    if (auto when = ParseRfc3339(e.front()))
      reply["expires_in_days"] = Number(static_cast<double>((*when - NowSeconds()) / 86400));
  }
  reply["status"] = Text(!p.errors.empty()     ? protocol::check_status::kFail
                         : !p.warnings.empty() ? protocol::check_status::kWarn
                                               : protocol::check_status::kPass);
  reply["verdict"] = Text(p.errors.empty() ? "valid security.txt"
                                           : std::to_string(p.errors.size()) +
                                                 (p.errors.size() == 1 ? " problem" : " problems"));
  return reply;
}

}  // namespace service::tools
