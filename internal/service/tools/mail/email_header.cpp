#include <algorithm>
#include <map>

#include "protocol/words.h"
#include "service/net/records/public_suffix.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/mail/auth_results.h"
#include "service/tools/mail/header_block.h"
#include "service/tools/mail/mail_date.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/mail/received.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "email-header";
namespace status = protocol::check_status;

// A header block is a few kilobytes; a paste far larger is not one.
constexpr std::size_t kMaxInput = 256 * 1024;

// The address of a From, Sender or Return-Path value: the part in angle
// brackets, or the whole value when it has none.
std::string addressOf(const std::string& value) {
  const auto open = value.rfind('<');
  const auto close = value.find('>', open);
  if (open != std::string::npos && close != std::string::npos)
    return records::Trim(value.substr(open + 1, close - open - 1));
  return records::Trim(value);
}

std::string domainOf(const std::string& address) {
  const auto at = address.rfind('@');
  if (at == std::string::npos) return "";
  std::string d = text::AsciiLower(address.substr(at + 1));
  if (!d.empty() && d.back() == '.') d.pop_back();
  return d;
}

const HeaderField* first(const HeaderBlock& b, std::string_view name) {
  const auto all = FieldsNamed(b, name);
  return all.empty() ? nullptr : all.front();
}

wire::Value hopJson(const ReceivedHop& h, std::optional<std::int64_t> delay) {
  wire::Map m{{"from", Text(h.from)}, {"by", Text(h.by)}};
  if (!h.fromDetail.empty()) m["from_detail"] = Text(h.fromDetail);
  if (!h.fromAddress.empty()) m["from_address"] = Text(h.fromAddress);
  if (!h.with.empty()) m["with"] = Text(h.with);
  if (!h.id.empty()) m["id"] = Text(h.id);
  if (!h.forWhom.empty()) m["for"] = Text(h.forWhom);
  m["date"] = Text(h.date);
  if (h.time) m["time"] = Text(Iso8601(*h.time));
  if (delay) m["delay_s"] = Number(static_cast<double>(*delay));
  return MapValue(std::move(m));
}

wire::Value authJson(const AuthResults& a) {
  wire::List results;
  for (const AuthResult& r : a.results) {
    wire::Map props;
    for (const auto& [k, v] : r.properties) props[k] = Text(v);
    wire::Map m{{"method", Text(r.method)},
                {"result", Text(r.result)},
                {"properties", MapValue(std::move(props))}};
    if (!r.reason.empty()) m["reason"] = Text(r.reason);
    results.push_back(MapValue(std::move(m)));
  }
  return MapValue(
      {{"authserv_id", Text(a.authservId)}, {"results", wire::Value::Of(std::move(results))}});
}

// The times of a message's path, oldest hop first.
struct Transit {
  std::size_t hops = 0;
  std::optional<std::int64_t> firstTime, lastTime;
};

// The Received fields stand newest first; the path is read oldest first.
Transit readPath(const HeaderBlock& block, wire::Map& reply, std::vector<std::string>& problems) {
  std::vector<ReceivedHop> hops;
  for (const HeaderField* f : FieldsNamed(block, "Received"))
    hops.push_back(ParseReceived(f->value));
  std::reverse(hops.begin(), hops.end());
  wire::List path;
  std::optional<std::int64_t> previous, firstTime, lastTime;
  for (const ReceivedHop& h : hops) {
    std::optional<std::int64_t> delay;
    if (h.time && previous) delay = *h.time - *previous;
    if (delay && *delay < 0) {
      problems.push_back("the hop to " + h.by + " is dated " + std::to_string(-*delay) +
                         " s before the one before it: a clock is wrong");
    }
    if (h.time) {
      previous = h.time;
      if (!firstTime) firstTime = h.time;
      lastTime = h.time;
    }
    path.push_back(hopJson(h, delay));
  }
  reply["received"] = wire::Value::Of(std::move(path));
  reply["hops"] = Number(static_cast<double>(hops.size()));
  if (firstTime && lastTime)
    reply["transit_s"] = Number(static_cast<double>(*lastTime - *firstTime));

  return {hops.size(), firstTime, lastTime};
}

// Date against the first hop: how long the message waited before it left.
void readDate(const HeaderBlock& block, const Transit& t, wire::Map& reply,
              std::vector<std::string>& problems) {
  if (const HeaderField* d = first(block, "Date")) {
    const auto written = ParseMailDate(d->value);
    if (!written) {
      problems.push_back("the Date field \"" + d->value + "\" is not a date of RFC 5322");
    } else {
      reply["date_utc"] = Text(Iso8601(*written));
      if (t.firstTime)
        reply["submitted_after_s"] = Number(static_cast<double>(*t.firstTime - *written));
      if (t.lastTime && *written > *t.lastTime + 300)
        problems.push_back(
            "the Date field is later than the last hop: the sender's clock is ahead");
    }
  } else {
    problems.push_back("there is no Date field, which every message must have");
  }
}

void readMessageId(const HeaderBlock& block, wire::Map& reply, std::vector<std::string>& problems) {
  if (const HeaderField* m = first(block, "Message-ID")) {
    const std::string id = addressOf(m->value);
    const bool ok = m->value.find('<') != std::string::npos && id.find('@') != std::string::npos;
    reply["message_id"] =
        MapValue({{"value", Text(m->value)}, {"domain", Text(domainOf(id))}, {"valid", Bool(ok)}});
    if (!ok) problems.push_back("the Message-ID is not of the form <left@right>");
  } else {
    problems.push_back("there is no Message-ID field");
  }
}

// What the receiving hosts recorded; the topmost field is the last
// receiver's, and the one to believe.
void readAuthentication(const HeaderBlock& block, wire::Map& reply) {
  wire::List recorded;
  std::map<std::string, std::string> verdicts;  // method -> result, topmost first
  for (const char* field : {"Authentication-Results", "ARC-Authentication-Results"}) {
    for (const HeaderField* f : FieldsNamed(block, field)) {
      const AuthResults a = ParseAuthResults(f->value);
      wire::Value j = authJson(a);
      j.asMap()["field"] = Text(f->name);
      recorded.push_back(std::move(j));
      for (const AuthResult& r : a.results) verdicts.try_emplace(r.method, r.result);
    }
  }
  reply["authentication_results"] = wire::Value::Of(std::move(recorded));
  if (const HeaderField* spf = first(block, "Received-SPF")) {
    const auto words = records::Split(spf->value, ' ');
    if (!words.empty()) {
      reply["received_spf"] = Text(spf->value);
      verdicts.try_emplace("spf", text::AsciiLower(words[0]));
    }
  }
  wire::Map verdictJson;
  for (const char* m : {"spf", "dkim", "dmarc"}) {
    const auto it = verdicts.find(m);
    verdictJson[m] = Text(it == verdicts.end() ? "not recorded" : it->second);
  }
  reply["authentication"] = MapValue(std::move(verdictJson));
  wire::List signatures;
  for (const HeaderField* f : FieldsNamed(block, "DKIM-Signature")) {
    const records::TagList tags = records::ParseTags(f->value);
    wire::Map s;
    for (const char* t : {"d", "s", "a", "i"}) {
      if (const std::string* v = tags.Find(t)) s[t] = Text(*v);
    }
    signatures.push_back(MapValue(std::move(s)));
  }
  reply["dkim_signatures"] = wire::Value::Of(std::move(signatures));
}

// Return-Path (the SMTP envelope sender) against From: DMARC's SPF
// alignment.
void readAlignment(const Env& env, const HeaderBlock& block, wire::Map& reply,
                   std::vector<std::string>& problems) {
  const HeaderField* from = first(block, "From");
  const HeaderField* returnPath = first(block, "Return-Path");
  const std::string fromDomain = from ? domainOf(addressOf(from->value)) : "";
  if (!from) problems.push_back("there is no From field, which every message must have");
  if (returnPath) {
    const std::string rpDomain = domainOf(addressOf(returnPath->value));
    std::string alignment = "none";
    if (rpDomain.empty()) {
      alignment = "not applicable (a bounce, empty Return-Path)";
    } else if (rpDomain == fromDomain) {
      alignment = "strict";
    } else if (!fromDomain.empty()) {
      auto a = records::OrganizationalDomain(rpDomain, env.publicSuffixList);
      auto b = records::OrganizationalDomain(fromDomain, env.publicSuffixList);
      if (a && b && !a->empty() && *a == *b) alignment = "relaxed";
    }
    reply["alignment"] = MapValue({{"return_path_domain", Text(rpDomain)},
                                   {"from_domain", Text(fromDomain)},
                                   {"spf_alignment", Text(alignment)}});
    if (alignment == "none") {
      problems.push_back("the Return-Path domain " + rpDomain +
                         " is not aligned with the From domain " + fromDomain +
                         ", so SPF cannot pass DMARC for it");
    }
  }
}

}  // namespace

wire::Expected<wire::Map> EmailHeader(const Env& env, std::string_view input) {
  if (input.size() > kMaxInput)
    return BadInput(kId, "expected a message header block of at most 256 KiB");
  const HeaderBlock block = SplitHeaders(input);
  if (block.fields.empty()) {
    return BadInput(kId,
                    "expected a message header block (Received:, From:, Subject: ... lines, "
                    "as a mail program shows them under \"show original\"), but found no header "
                    "field in it");
  }
  std::vector<std::string> problems, names;
  for (const HeaderField& f : block.fields) {
    if (std::find(names.begin(), names.end(), f.name) == names.end()) names.push_back(f.name);
  }
  wire::Map reply{{"fields_found", Number(static_cast<double>(block.fields.size()))},
                  {"field_names", Texts(names)},
                  {"line_breaks_lost", Bool(block.lineBreaksLost)}};
  for (const auto& [name, key] : {std::pair{"Subject", "subject"},
                                  {"From", "from"},
                                  {"To", "to"},
                                  {"Date", "date"},
                                  {"Reply-To", "reply_to"}}) {
    if (const HeaderField* f = first(block, name)) reply[key] = Text(f->value);
  }

  const Transit t = readPath(block, reply, problems);
  readDate(block, t, reply, problems);
  readMessageId(block, reply, problems);
  readAuthentication(block, reply);
  readAlignment(env, block, reply, problems);
  const auto& v = reply["authentication"].asMap();
  bool authFailed = false;
  for (const char* m : {"spf", "dkim", "dmarc"}) {
    const std::string& r = v.at(m).asText();
    if (r == "fail" || r == "softfail" || r == "permerror" || r == "temperror") {
      problems.insert(problems.begin(), std::string(m) + " was recorded as " + r);
      authFailed = true;
    }
  }
  reply["problems"] = Texts(problems);
  std::string verdict = Plural(t.hops, "hop");
  if (t.firstTime && t.lastTime && *t.lastTime >= *t.firstTime)
    verdict += " in " + std::to_string(*t.lastTime - *t.firstTime) + " s";
  verdict += "; SPF " + v.at("spf").asText() + ", DKIM " + v.at("dkim").asText() + ", DMARC " +
             v.at("dmarc").asText();
  verdict += problems.empty() ? "." : "; but " + problems[0] + ".";
  if (block.lineBreaksLost)
    verdict += " (The line breaks were lost; fields were found by their names.)";
  reply["verdict"] = Text(verdict);
  reply["status"] = Text(authFailed         ? status::kFail
                         : problems.empty() ? status::kPass
                                            : status::kWarn);
  return reply;
}

}  // namespace service::tools
