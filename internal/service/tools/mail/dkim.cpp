#include <chrono>

#include "protocol/words.h"
#include "service/net/checks/lookup.h"
#include "service/net/records/tags.h"
#include "service/net/records/txt.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/input.h"
#include "service/tools/mail/dkim_key.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "dkim";
namespace status = protocol::check_status;
constexpr std::string_view kLabel = "._domainkey.";

struct Question {
  std::string domain;
  std::vector<std::string> selectors;
  bool guessed = false;  // the selectors are the built-in list
};

// "selector._domainkey.domain", "domain selector", or a domain alone.
wire::Expected<Question> readQuestion(const Env& env, std::string_view input) {
  const std::string text = text::AsciiLower(records::Trim(input));
  Question q;
  if (const auto at = text.find(kLabel); at != std::string::npos) {
    auto selector = ReadDomain(text.substr(0, at));
    auto domain = ReadNameInput(text.substr(at + kLabel.size()));
    if (!selector || !domain) {
      return wire::Fail(wire::ErrorKind::kInvalidInput,
                        "expected selector._domainkey.domain, \"domain selector\" or a domain; " +
                            (!selector ? selector.error() : domain.error()).message);
    }
    q.domain = *domain;
    q.selectors.push_back(*selector);
    return q;
  }
  const auto words = records::Split(text, ' ');
  if (words.size() > 2) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "expected selector._domainkey.domain, \"domain selector\" or a domain, not " +
                          std::to_string(words.size()) + " words");
  }
  auto domain = ReadNameInput(words.empty() ? "" : words[0]);
  if (!domain) return std::unexpected(domain.error());
  q.domain = *domain;
  if (words.size() == 2) {
    auto selector = ReadDomain(words[1]);
    if (!selector) return std::unexpected(selector.error());
    q.selectors.push_back(*selector);
  } else {
    q.selectors = env.tools.dkimSelectors;
    q.guessed = true;
  }
  return q;
}

std::string_view statusOf(const DkimKey& k) {
  if (!k.errors.empty()) return status::kFail;
  if (k.revoked) return status::kInfo;
  if (!k.warnings.empty()) return status::kWarn;
  return status::kPass;
}

wire::Value keyJson(const std::string& selector, const std::string& name, const std::string& record,
                    const std::string& alias, const DkimKey& k) {
  wire::Map m{{"selector", Text(selector)},    {"name", Text(name)},
              {"record", Text(record)},        {"key_type", Text(k.keyType)},
              {"bits", Number(k.bits)},        {"hashes", Texts(k.hashes)},
              {"services", Texts(k.services)}, {"flags", Texts(k.flags)},
              {"testing", Bool(k.testing)},    {"strict_subdomains", Bool(k.strictSubdomains)},
              {"revoked", Bool(k.revoked)},    {"errors", Texts(k.errors)},
              {"warnings", Texts(k.warnings)}, {"status", Text(statusOf(k))}};
  if (!k.version.empty()) m["version"] = Text(k.version);
  if (!k.notes.empty()) m["notes"] = Text(k.notes);
  if (!alias.empty()) m["alias_of"] = Text(alias);
  return MapValue(std::move(m));
}

// A key in a few words: "2048-bit rsa", "revoked".
std::string summary(const DkimKey& k) {
  if (k.revoked) return "revoked (empty p=)";
  if (!k.errors.empty()) return "unusable: " + k.errors[0];
  std::string s = (k.bits ? std::to_string(k.bits) + "-bit " : "") + k.keyType;
  if (k.testing) s += ", testing";
  return s;
}

}  // namespace

wire::Expected<wire::Map> Dkim(const Env& env, std::string_view input) {
  const auto start = std::chrono::steady_clock::now();
  auto q = readQuestion(env, input);
  if (!q) return BadInput(kId, q.error().message);
  wire::List keys;
  std::vector<std::string> found, errors;
  std::string_view worst = status::kPass;
  std::size_t failed = 0;
  for (const std::string& selector : q->selectors) {
    const std::string name = selector + std::string(kLabel) + q->domain;
    auto ans = checks::LookUp(env, name, "TXT");
    if (!ans) {
      ++failed;
      errors.push_back(ans.error().message);
      if (!q->guessed) return NotLookedUp("The DKIM key at " + name, ans.error(), start);
      continue;
    }
    std::string alias;
    std::vector<std::string> texts;
    for (const dns::Record& r : ans->answer) {
      if (r.type == "CNAME" && r.name == name && !r.data.empty()) alias = r.data[0];
      if (r.type == "TXT") texts.push_back(r.Text());
    }
    if (texts.empty()) continue;
    DkimKey k = ParseDkimKey(texts[0]);
    if (texts.size() > 1)
      k.errors.push_back("the selector has " + Plural(texts.size(), "TXT record") +
                         "; it must have one");
    const std::string_view s = statusOf(k);
    if (s == status::kFail || (s == status::kWarn && worst != status::kFail) ||
        (s == status::kInfo && worst == status::kPass)) {
      worst = s;
    }
    found.push_back(selector + ": " + summary(k));
    keys.push_back(keyJson(selector, name, texts[0], alias, k));
  }
  if (failed == q->selectors.size()) {
    wire::Map none = NotLookedUp(
        "The keys under the " + Plural(q->selectors.size(), "common selector") + " of " + q->domain,
        wire::Error{errors[0], wire::ErrorKind::kNoAnswer}, start);
    none["domain"] = Text(q->domain);
    return none;
  }
  wire::Map reply{{"domain", Text(q->domain)},
                  {"selectors_tried", Texts(q->selectors)},
                  {"keys", wire::Value::Of(std::move(keys))}};
  if (!errors.empty()) reply["errors"] = Texts(errors);
  if (found.empty() && failed > 0) {
    // A selector that could not be looked up may be the one that holds the key.
    reply["status"] = Text(status::kWarn);
    reply["verdict"] =
        Text("No DKIM key under the " + std::to_string(q->selectors.size() - failed) +
             " common selectors of " + q->domain + " that could be looked up; " +
             std::to_string(failed) + " could not be looked up (" + errors[0] + ").");
    return reply;
  }
  if (found.empty()) {
    reply["status"] = Text(status::kWarn);
    reply["verdict"] = Text(
        q->guessed ? "No DKIM key under any of the " +
                         Plural(q->selectors.size(), "common selector") + " of " + q->domain +
                         ". A signed message names its selector in the s= tag of "
                         "its DKIM-Signature header; ask for that one."
                   : "No DKIM key at " + q->selectors[0] + std::string(kLabel) + q->domain + ".");
    return reply;
  }
  reply["status"] = Text(worst);
  std::string list;
  for (const std::string& f : found) list += (list.empty() ? "" : "; ") + f;
  reply["verdict"] =
      Text(Plural(found.size(), "DKIM key") + " for " + q->domain + ": " + list + ".");
  return reply;
}

}  // namespace service::tools
