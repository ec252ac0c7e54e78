#include "service/reports/remedy.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/words.h"
#include "text/ascii_case.h"
#include "wire/values.h"

namespace service::reports {

namespace {

namespace cs = protocol::check_status;
using wire::Value;

struct Fix {
  std::string remedy;
  std::vector<std::string> references;
};

const Value* member(const wire::Map& m, std::string_view name, Value::Kind kind) {
  const auto found = m.find(name);
  return found == m.end() || found->second.kind() != kind ? nullptr : &found->second;
}

std::string text(const wire::Map& m, std::string_view name) {
  const Value* v = member(m, name, Value::Kind::kText);
  return v ? v->asText() : std::string();
}

bool has(const wire::Map& m, std::string_view name) { return m.find(name) != m.end(); }

bool flag(const wire::Map& m, std::string_view name) {
  const Value* v = member(m, name, Value::Kind::kBool);
  return v && v->asBool();
}

std::vector<std::string> texts(const wire::Map& m, std::string_view name) {
  std::vector<std::string> out;
  if (const Value* v = member(m, name, Value::Kind::kList)) {
    for (const Value& item : v->asList()) {
      if (item.kind() == Value::Kind::kText) out.push_back(item.asText());
    }
  }
  return out;
}

std::vector<const wire::Map*> maps(const wire::Map& m, std::string_view name) {
  std::vector<const wire::Map*> out;
  if (const Value* v = member(m, name, Value::Kind::kList)) {
    for (const Value& item : v->asList()) {
      if (item.kind() == Value::Kind::kMap) out.push_back(&item.asMap());
    }
  }
  return out;
}

long number(const wire::Map& m, std::string_view name) {
  const Value* v = member(m, name, Value::Kind::kNumber);
  return v ? static_cast<long>(v->asNumber()) : 0;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A failed look-up says nothing about the records: the name servers must
// answer first.
// The explanation names the error already.
Fix lookupFailed(std::string_view what) {
  return {"Make the name servers answer the query for " + std::string(what) +
              ", then audit again: a SERVFAIL usually means signatures that do not validate, a "
              "time-out servers that cannot be reached.",
          {"RFC 1035 4.1.1", "RFC 4035 5.5"}};
}

// --- the name itself -------------------------------------------------------

Fix nameFix(std::string_view id, std::string_view domain, const wire::Map& ev) {
  if (id == "name-length") {
    return {
        "Choose a name of at most 253 characters in its ASCII (xn--) form, so that with its "
        "length octets it fits the 255 octets DNS allows.",
        {"RFC 1035 2.3.4", "RFC 1034 3.1"}};
  }
  if (id == "label-length") {
    return {"Shorten each label to at most 63 octets in its ASCII form: " +
                joined(texts(ev, "too_long")) + ".",
            {"RFC 1035 2.3.4", "RFC 1034 3.1"}};
  }
  if (id == "label-characters") {
    if (!texts(ev, "invalid_characters").empty() ||
        !texts(ev, "leading_or_trailing_hyphen").empty()) {
      return {
          "Use only letters, digits and hyphens in a host name, with no hyphen at the start "
          "or end of a label; write other characters as an internationalised name (its xn-- "
          "form).",
          {"RFC 1123 2.1", "RFC 952", "RFC 5891 4.2.3.1"}};
    }
    return {
        "Nothing to change for a name that only holds records (such as _dmarc); a name that "
        "must name a host needs a hyphen or no separator in place of each underscore.",
        {"RFC 1123 2.1", "RFC 8552 2"}};
  }
  if (id == "tld-present") {
    return {
        "Audit the fully qualified name, ending in its top-level domain (example.com, not "
        "example); no top-level domain is all digits or a single character.",
        {"RFC 1034 3.1", "RFC 1123 2.1"}};
  }
  if (id == "idn-form") {
    if (!texts(ev, "invalid").empty()) {
      return {
          "Choose labels that IDNA2008 allows: no disallowed characters, no mixing of "
          "scripts that the bidi rule forbids, and an xn-- form that decodes back to the "
          "label.",
          {"RFC 5891 4.2", "RFC 5892", "RFC 5893 2"}};
    }
    return {
        "Nothing to change: publish and look up the name in its xn-- form, as shown beside "
        "each label.",
        {"RFC 5890 2.3.2.1", "RFC 3492"}};
  }
  if (id == "reserved-hyphens") {
    return {"Avoid hyphens in the third and fourth positions (" + joined(texts(ev, "labels")) +
                "): they are reserved for encodings such as xn--.",
            {"RFC 5891 4.2.3.1"}};
  }
  if (id == "special-use") {
    const std::string rfc = text(ev, "reference");
    return {
        "Nothing to change for a name meant for testing or local use; a name that must "
        "resolve on the public internet has to be registered under a delegated top-level "
        "domain instead of \"" +
            text(ev, "special_use") + "\".",
        {rfc.empty() ? std::string("RFC 6761 6") : rfc + (rfc == "RFC 6761" ? " 6" : "")}};
  }
  if (id == "normalized-form") {
    return {"Nothing to change: write the name as " + text(ev, "normalized") +
                " in records and configuration, lower case and without the final dot.",
            {"RFC 4343 2", "RFC 5891 5"}};
  }
  (void)domain;
  return {};
}

// --- DNS -------------------------------------------------------------------

Fix nsFix(std::string_view domain, const wire::Map& ev) {
  const std::string rcode = text(ev, "rcode");
  if (rcode == "NXDOMAIN") {
    return {
        "The domain does not exist: register it, or correct its spelling. A registered "
        "domain needs NS records at its registrar that name its name servers.",
        {"RFC 1035 4.1.1", "RFC 8020 2"}};
  }
  if (!rcode.empty() && !has(ev, "name_servers")) return lookupFailed("the NS records");
  std::vector<std::string> silent;
  for (const wire::Map* s : maps(ev, "name_servers")) {
    if (!flag(*s, "answering")) silent.push_back(text(*s, "host"));
  }
  const auto servers = maps(ev, "name_servers");
  if (servers.empty()) {
    return {"Publish at least two NS records, at the registrar and in the zone alike, e.g. " +
                std::string(domain) + ". IN NS ns1." + std::string(domain) + ". and ns2.",
            {"RFC 1034 4.2.2", "RFC 2182 5"}};
  }
  if (!silent.empty()) {
    return {"Make " + joined(silent) + " answer authoritatively (with the AA bit) for " +
                std::string(domain) +
                ", or remove it from both the registrar's delegation and the zone's NS records: "
                "a lame server slows every resolver that picks it.",
            {"RFC 1034 4.2.2", "RFC 2181 6.1"}};
  }
  return {
      "Add a second name server on another network and publish it in both the delegation "
      "and the zone: " +
          std::string(domain) + ". IN NS <second server>.",
      {"RFC 2182 5", "RFC 1034 4.1"}};
}

Fix soaFix(std::string_view domain, const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the SOA record");
  const Value* soa = member(ev, "soa", Value::Kind::kMap);
  if (!soa) {
    if (has(ev, "cname")) {
      return {"The apex of a zone cannot be an alias: remove the CNAME at " + std::string(domain) +
                  " and give the name its own SOA and NS records, or audit the zone's apex.",
              {"RFC 1034 3.6.2", "RFC 2181 10.1"}};
    }
    return {"Audit the apex of the zone (the name with the SOA record), or make " +
                std::string(domain) + " a zone of its own with its SOA and NS records.",
            {"RFC 1035 3.3.13", "RFC 1034 4.2.1"}};
  }
  const wire::Map& s = soa->asMap();
  const std::string value = text(s, "value");
  // mname rname serial refresh retry expire minimum
  std::vector<std::string> f;
  for (std::size_t at = 0; at < value.size();) {
    const std::size_t end = std::min(value.find(' ', at), value.size());
    if (end > at) f.push_back(value.substr(at, end - at));
    at = end + 1;
  }
  if (f.size() != 7) {
    return {
        "Set the SOA timers within the usual ranges: refresh 1200 to 43200 s, retry shorter "
        "than refresh, expire 1209600 to 2419200 s, negative-caching TTL 3600 to 10800 s.",
        {"RFC 1912 2.2", "RFC 2308 4"}};
  }
  long refresh = std::atol(f[3].c_str()), retry = std::atol(f[4].c_str()),
       expire = std::atol(f[5].c_str()), minimum = std::atol(f[6].c_str());
  if (refresh < 1200 || refresh > 43200) refresh = 7200;
  if (retry >= refresh) retry = std::max(120L, refresh / 4);
  expire = std::max({expire, 1209600L, refresh + retry});
  if (expire > 2419200) expire = 2419200;
  if (minimum > 86400) minimum = 3600;
  const long serial = std::atol(f[2].c_str()) + 1;
  // Names in a zone file are absolute only with their final dot.
  for (std::size_t i : {0u, 1u}) {
    if (!f[i].ends_with('.')) f[i].push_back('.');
  }
  return {"Publish the SOA record with its timers in range (and the serial raised): " +
              std::string(domain) + ". IN SOA " + f[0] + " " + f[1] + " " + std::to_string(serial) +
              " " + std::to_string(refresh) + " " + std::to_string(retry) + " " +
              std::to_string(expire) + " " + std::to_string(minimum),
          {"RFC 1912 2.2", "RFC 2308 4", "RFC 2308 5", "RFC 1035 3.3.13"}};
}

Fix caaFix(std::string_view domain, const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the CAA records");
  const std::string name = text(ev, "name").empty() ? std::string(domain) : text(ev, "name");
  if (has(ev, "rcode") && !has(ev, "records")) {
    return {"Make the CAA query for " + name +
                " answer NOERROR: while it fails, certificate authorities must not issue. Mend "
                "the name servers or the zone's signatures.",
            {"RFC 8659 3", "RFC 4035 5.5"}};
  }
  if (has(ev, "records")) {
    std::vector<std::string> critical;
    for (const wire::Map* r : maps(ev, "records")) {
      const std::string tag = text::AsciiLower(text(*r, "tag"));
      const bool isKnown = tag == "issue" || tag == "issuewild" || tag == "iodef" ||
                           tag == "contactemail" || tag == "contactphone";
      if (!isKnown && (number(*r, "flags") & 128) != 0) critical.push_back(tag);
    }
    if (!critical.empty()) {
      return {"Clear the critical flag (128) of the CAA record with the tag " + critical[0] +
                  ", or remove the record: no CA may issue while a critical tag is unknown to it. "
                  "Keep the records that name your CA, e.g. " +
                  name + ". IN CAA 0 issue \"<your CA's domain>\".",
              {"RFC 8659 4.1", "RFC 8659 4.2"}};
    }
    return {"Add an issue record that names your certificate authority: " + name +
                ". IN CAA 0 issue \"<your CA's domain, as its documentation gives it>\".",
            {"RFC 8659 4.2", "RFC 8659 4.3"}};
  }
  return {
      "Publish CAA records that name the CAs that may issue, and where to report a refused "
      "request: " +
          std::string(domain) + ". IN CAA 0 issue \"<your CA's domain>\" and " +
          std::string(domain) + ". IN CAA 0 iodef \"mailto:security@" + std::string(domain) + "\".",
      {"RFC 8659 4.2", "RFC 8659 4.4"}};
}

Fix ipv6Fix(std::string_view domain, const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the AAAA records");
  const auto failed = texts(ev, "lookup_failed");
  if (!failed.empty()) return lookupFailed("the AAAA records of " + joined(failed));
  auto without = texts(ev, "without_ipv6");
  if (without.empty()) {
    for (const wire::Map* h : maps(ev, "hosts")) {
      if (texts(*h, "aaaa").empty()) without.push_back(text(*h, "host"));
    }
  }
  if (without.empty()) {
    return lookupFailed("the name servers or mail hosts");
  }
  return {
      "Give each of these names an IPv6 address where the host has one, with a record such "
      "as " +
          without[0] + ". IN AAAA <its IPv6 address>: " + joined(without) + ".",
      {"RFC 3596 2.1", "RFC 6540"}};
  (void)domain;
}

Fix dnssecFix(const wire::Map& ev) {
  if (has(ev, "error") && !has(ev, "zone")) return lookupFailed("the zone of the domain");
  const std::string security = text(ev, "security");
  const std::string zone = text(ev, "zone");
  if (security.empty()) {
    return {
        "The domain does not exist in the zone " + zone + ": register or publish the name first.",
        {"RFC 1035 4.1.1", "RFC 4035 3.1.3.2"}};
  }
  if (security == "bogus") {
    return {"Sign " + zone +
                " again with keys that match the DS record at its parent (or replace the DS with "
                "that of the current key); while signatures do not validate, validating "
                "resolvers answer SERVFAIL. To turn DNSSEC off instead, remove the DS at the "
                "parent first and the keys after the DS's TTL has passed.",
            {"RFC 4035 5.5", "RFC 6781 4.1"}};
  }
  if (security == "insecure" || security == "indeterminate") {
    return {"Sign the zone " + zone +
                " and publish the DS record of its key-signing key at the parent, through the "
                "registrar; resolvers can only validate a zone whose parent vouches for it.",
            {"RFC 4035 2", "RFC 4035 2.4"}};
  }
  return {"Keep every RRset of " + zone +
              " signed with current signatures (re-sign before RRSIG expiration) under a key "
              "that the DS at the parent names.",
          {"RFC 4035 5.3", "RFC 6781 4.1"}};
}

// --- mail ------------------------------------------------------------------

// The terms of an SPF record after "v=spf1".
std::vector<std::string> spfTerms(const std::string& record) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < record.size();) {
    const std::size_t end = std::min(record.find(' ', at), record.size());
    if (end > at) out.push_back(record.substr(at, end - at));
    at = end + 1;
  }
  if (!out.empty() && text::AsciiLower(out.front()) == "v=spf1") out.erase(out.begin());
  return out;
}

bool isAll(const std::string& term) {
  const std::string l = text::AsciiLower(term);
  return l == "all" || l == "+all" || l == "-all" || l == "~all" || l == "?all";
}

// One record of every term of `records`, duplicates dropped, ending in the
// strictest "all" among them (-all when none is ~all).
std::string mergedSpf(const std::vector<std::string>& records) {
  std::vector<std::string> terms;
  bool soft = false, hard = false;
  for (const std::string& r : records) {
    for (const std::string& t : spfTerms(r)) {
      if (isAll(t)) {
        const std::string l = text::AsciiLower(t);
        hard = hard || l == "-all";
        soft = soft || l == "~all";
        continue;
      }
      if (std::find(terms.begin(), terms.end(), t) == terms.end()) terms.push_back(t);
    }
  }
  std::string out = "v=spf1";
  for (const std::string& t : terms) out += " " + t;
  return out + (soft && !hard ? " ~all" : " -all");
}

Fix spfFix(std::string_view domain, const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the SPF record");
  const auto records = texts(ev, "records");
  const std::string d(domain);
  if (records.empty()) {
    return {
        "Publish one SPF record that lists every host sending mail for the domain and ends "
        "in -all, e.g. " +
            d +
            ". IN TXT \"v=spf1 mx -all\" (add ip4:, ip6: or include: for other senders); a "
            "domain that sends no mail publishes \"v=spf1 -all\".",
        {"RFC 7208 3", "RFC 7208 5.1"}};
  }
  if (records.size() > 1) {
    return {"Publish exactly one SPF record: with " + std::to_string(records.size()) +
                " every receiver reports a permanent error. Replace them with the merged "
                "record " +
                d + ". IN TXT " + quoted(mergedSpf(records)),
            {"RFC 7208 3.2", "RFC 7208 4.5"}};
  }
  // Past a limit the record is in error too; the limit is what to mend.
  const auto voids = texts(ev, "void_lookups");
  if (static_cast<long>(voids.size()) > number(ev, "void_lookup_limit")) {
    std::vector<std::string> kept;
    for (const std::string& t : spfTerms(records[0])) {
      if (std::find(voids.begin(), voids.end(), t) == voids.end()) kept.push_back(t);
    }
    std::string record = "v=spf1";
    for (const std::string& t : kept) record += " " + t;
    return {"Drop the mechanisms whose look-ups find nothing (" + joined(voids) +
                "): at most 2 void look-ups are allowed. " + d + ". IN TXT " + quoted(record),
            {"RFC 7208 4.6.4"}};
  }
  if (number(ev, "lookup_count") > number(ev, "lookup_limit")) {
    return {
        "Keep the SPF evaluation within 10 DNS look-ups: replace include:, a and mx "
        "mechanisms by the ip4: and ip6: ranges they stand for.",
        {"RFC 7208 4.6.4"}};
  }
  const auto errors = texts(ev, "errors");
  const std::string all = text::AsciiLower(text(ev, "all"));
  if (!errors.empty()) {
    return {"Correct the SPF record (" + errors[0] +
                "): only the mechanisms and modifiers of the grammar, each once where the grammar "
                "says so, e.g. " +
                d + ". IN TXT " + quoted(mergedSpf(records)),
            {"RFC 7208 4.6", "RFC 7208 12"}};
  }
  if (all == "+all" || all == "?all") {
    return {
        "End the SPF record in -all (or ~all while you check your senders), so that other "
        "hosts are not allowed: " +
            d + ". IN TXT " + quoted(mergedSpf(records)),
        {"RFC 7208 5.1", "RFC 7208 8.1"}};
  }
  const auto warnings = texts(ev, "warnings");
  return {"Mend what the check warns of (" +
              (warnings.empty() ? std::string("see the evidence") : warnings[0]) +
              "): avoid the ptr mechanism and keep the record short enough for one UDP answer.",
          {"RFC 7208 5.5", "RFC 7208 3.4"}};
}

Fix mxFix(std::string_view domain, const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the MX records");
  const std::string d(domain);
  if (flag(ev, "null_mx")) {
    return {
        "Nothing to change if the domain takes no mail. To receive mail, replace the null MX "
        "(" +
            d + ". IN MX 0 .) with MX records naming your mail hosts.",
        {"RFC 7505 3", "RFC 7505 4"}};
  }
  const auto hosts = maps(ev, "mx");
  if (hosts.empty()) {
    return {"Publish an MX record for the host that receives mail, e.g. " + d + ". IN MX 10 mail." +
                d + ". — or, if the domain takes no mail, a null MX: " + d + ". IN MX 0 .",
            {"RFC 5321 5.1", "RFC 7505 3"}};
  }
  for (const wire::Map* h : hosts) {
    if (const std::string alias = text(*h, "alias"); !alias.empty()) {
      return {"Point the MX at the host itself instead of its alias: " + d + ". IN MX " +
                  std::to_string(number(*h, "preference")) + " " + alias + ".",
              {"RFC 2181 10.3", "RFC 5321 5.1"}};
    }
  }
  for (const wire::Map* h : hosts) {
    if (const std::string e = text(*h, "error"); !e.empty()) {
      return lookupFailed("the address of " + text(*h, "host"));
    }
  }
  const auto dead = texts(ev, "without_address");
  return {"Give " + joined(dead) +
              " address records (A and/or AAAA), or point the MX at a host that has them; an MX "
              "must name a host with addresses of its own.",
          {"RFC 5321 5.1", "RFC 2181 10.3"}};
}

Fix mxReverseFix(const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the MX records");
  const auto addresses = maps(ev, "addresses");
  if (addresses.empty()) {
    return {
        "Nothing to check: the domain has no mail host addresses. Once it has, give each "
        "one a PTR record.",
        {"RFC 1912 2.1"}};
  }
  for (const wire::Map* a : addresses) {
    if (has(*a, "error")) continue;
    if (texts(*a, "ptr").empty()) {
      return {"Ask whoever holds the address block of " + text(*a, "address") +
                  " (usually the hosting provider) for a PTR record naming the mail host, and "
                  "make that name resolve back: " +
                  text(*a, "reverse_name") + ". IN PTR " + text(*a, "host") + ".",
              {"RFC 1912 2.1"}};
    }
    if (!flag(*a, "forward_confirmed")) {
      const auto ptr = texts(*a, "ptr");
      return {"Give " + ptr[0] + " an address record of " + text(*a, "address") +
                  ", or change the PTR record to a name that has it, so the reverse name is "
                  "forward-confirmed.",
              {"RFC 1912 2.1", "RFC 8601 3"}};
    }
  }
  for (const wire::Map* a : addresses) {
    if (has(*a, "error")) return lookupFailed("the PTR of " + text(*a, "address"));
  }
  return {};
}

// The tags of a tag=value record, in order, values trimmed.
std::vector<std::pair<std::string, std::string>> tags(const std::string& record) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t at = 0; at <= record.size();) {
    const std::size_t end = std::min(record.find(';', at), record.size());
    std::string part = record.substr(at, end - at);
    const auto first = part.find_first_not_of(" \t");
    const auto last = part.find_last_not_of(" \t");
    part = first == std::string::npos ? "" : part.substr(first, last - first + 1);
    if (const auto eq = part.find('='); eq != std::string::npos) {
      std::string name = text::AsciiLower(part.substr(0, eq));
      std::string value = part.substr(eq + 1);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      const auto v = value.find_first_not_of(" \t");
      out.emplace_back(name, v == std::string::npos ? "" : value.substr(v));
    }
    at = end + 1;
  }
  return out;
}

std::string writeTags(const std::vector<std::pair<std::string, std::string>>& list) {
  std::string out;
  for (const auto& [name, value] : list) out += (out.empty() ? "" : "; ") + name + "=" + value;
  return out;
}

void setTag(std::vector<std::pair<std::string, std::string>>& list, const std::string& name,
            const std::string& value) {
  for (auto& [n, v] : list) {
    if (n == name) {
      v = value;
      return;
    }
  }
  list.emplace_back(name, value);
}

Fix dmarcFix(std::string_view domain, const wire::Map& ev) {
  if (has(ev, "error")) return lookupFailed("the DMARC record");
  const std::string d(domain);
  const auto records = texts(ev, "records");
  const std::string reports = "mailto:dmarc-reports@" + d;
  if (records.empty()) {
    return {
        "Publish a DMARC record, starting with p=none to collect the aggregate reports, then "
        "raise it to quarantine and reject once your own mail passes: _dmarc." +
            d + ". IN TXT \"v=DMARC1; p=none; rua=" + reports + "\"",
        {"RFC 7489 6.1", "RFC 7489 6.3", "RFC 7489 7.2"}};
  }
  const std::string name = text(ev, "name").empty() ? "_dmarc." + d : text(ev, "name");
  if (records.size() > 1) {
    return {
        "Keep exactly one DMARC record at " + name + ": with more than one, receivers apply none.",
        {"RFC 7489 6.6.3"}};
  }
  auto list = tags(records[0]);
  if (list.empty() || text::AsciiLower(list.front().first) != "v")
    list.insert(list.begin(), {"v", "DMARC1"});
  list.front() = {"v", "DMARC1"};
  const auto policyOk = [](const std::string& p) {
    const std::string l = text::AsciiLower(p);
    return l == "none" || l == "quarantine" || l == "reject";
  };
  const auto errors = texts(ev, "errors");
  bool hasRua = false;
  std::string policy, sp, pct;
  for (const auto& [n, v] : list) {
    if (n == "p") policy = v;
    if (n == "sp") sp = v;
    if (n == "rua") hasRua = true;
    if (n == "pct") pct = v;
  }
  if (!errors.empty()) {
    if (!policyOk(policy)) setTag(list, "p", "none");
    if (!sp.empty() && !policyOk(sp)) setTag(list, "sp", "none");
    // The v and p tags come first.
    std::stable_partition(list.begin(), list.end(),
                          [](const auto& t) { return t.first == "v" || t.first == "p"; });
    return {"Correct the DMARC record (" + errors[0] +
                "); p must be none, quarantine or reject, "
                "right after v=DMARC1: " +
                name + ". IN TXT " + quoted(writeTags(list)),
            {"RFC 7489 6.3", "RFC 7489 6.4"}};
  }
  const std::string applied = text::AsciiLower(text(ev, "applied_policy"));
  if (applied == "none" || applied.empty()) {
    if (text::AsciiLower(policy) == "none") setTag(list, "p", "quarantine");
    if (text::AsciiLower(sp) == "none") setTag(list, "sp", "quarantine");
    if (!hasRua) setTag(list, "rua", reports);
    return {
        "Once the aggregate reports show your own mail passing SPF or DKIM aligned, enforce "
        "the policy (quarantine, later reject): " +
            name + ". IN TXT " + quoted(writeTags(list)),
        {"RFC 7489 6.3", "RFC 7489 7.2"}};
  }
  if (!hasRua) setTag(list, "rua", reports);
  if (!pct.empty() && pct != "100") setTag(list, "pct", "100");
  return {"Apply the policy to all failing mail and ask for aggregate reports: " + name +
              ". IN TXT " + quoted(writeTags(list)),
          {"RFC 7489 6.3", "RFC 7489 7.2"}};
}

Fix mtaStsFix(std::string_view domain, const wire::Map& ev) {
  const std::string d(domain);
  if (has(ev, "error") && !has(ev, "records")) return lookupFailed("the MTA-STS record");
  const std::string policyUrl = "https://mta-sts." + d + "/.well-known/mta-sts.txt";
  if (flag(ev, "null_mx")) {
    return {"Nothing to change: a domain that takes no mail needs no MTA-STS policy.",
            {"RFC 7505 3", "RFC 8461 3"}};
  }
  const auto records = texts(ev, "records");
  if (records.empty()) {
    return {"Publish _mta-sts." + d + ". IN TXT \"v=STSv1; id=20270101T000000\" and serve " +
                policyUrl + " over HTTPS (a certificate valid for mta-sts." + d +
                ") with the lines version: STSv1, mode: testing, mx: <each MX host>, max_age: "
                "86400; move to mode: enforce once the TLS reports are clean.",
            {"RFC 8461 3.1", "RFC 8461 3.2", "RFC 8461 3.3"}};
  }
  if (records.size() > 1) {
    return {"Keep exactly one TXT record starting v=STSv1 at _mta-sts." + d +
                ": with more, senders use none.",
            {"RFC 8461 3.1"}};
  }
  if (!has(ev, "id")) {
    return {
        "Give the record an id of 1 to 32 letters and digits, changed whenever the policy "
        "changes: _mta-sts." +
            d + ". IN TXT \"v=STSv1; id=20270101T000000\"",
        {"RFC 8461 3.1"}};
  }
  const std::string url = text(ev, "policy_url").empty() ? policyUrl : text(ev, "policy_url");
  if (!has(ev, "policy")) {
    return {"Serve the policy at " + url + " over HTTPS, with a certificate valid for mta-sts." +
                d + ", answering 200 with the policy itself (no redirect).",
            {"RFC 8461 3.3"}};
  }
  const Value* policy = member(ev, "policy", Value::Kind::kMap);
  if (policy && !texts(policy->asMap(), "errors").empty()) {
    return {"Correct the policy file (" + texts(policy->asMap(), "errors")[0] +
                "): lines version: STSv1, mode: enforce|testing|none, one mx: per MX host, and "
                "max_age: in seconds (up to 31557600).",
            {"RFC 8461 3.2"}};
  }
  if (const auto uncovered = texts(ev, "uncovered_mx"); !uncovered.empty()) {
    std::string lines;
    for (const std::string& h : uncovered) lines += (lines.empty() ? "mx: " : ", mx: ") + h;
    return {"Add a line for each MX host the policy misses (" + lines + ") to the policy at " +
                url + ", then change the id of the _mta-sts record.",
            {"RFC 8461 3.2", "RFC 8461 4.1"}};
  }
  if (has(ev, "error")) return lookupFailed("the MX records");
  const std::string mode = policy ? text(policy->asMap(), "mode") : std::string();
  if (mode == "none") {
    return {
        "If you are withdrawing MTA-STS, keep mode: none until max_age has passed, then "
        "remove the record and the policy; otherwise set mode: enforce and change the id.",
        {"RFC 8461 8.3"}};
  }
  return {"Once the TLS reports show no failures, set mode: enforce in the policy at " + url +
              " and change the id of the _mta-sts record.",
          {"RFC 8461 5", "RFC 8460 3"}};
}

Fix tlsRptFix(std::string_view domain, const wire::Map& ev) {
  const std::string d(domain);
  if (has(ev, "error")) return lookupFailed("the TLS-RPT record");
  if (flag(ev, "null_mx")) {
    return {"Nothing to change: a domain that takes no mail needs no TLS reports.",
            {"RFC 7505 3", "RFC 8460 3"}};
  }
  const auto records = texts(ev, "records");
  const std::string fixed =
      "_smtp._tls." + d + ". IN TXT \"v=TLSRPTv1; rua=mailto:tls-reports@" + d + "\"";
  if (records.size() > 1) {
    return {
        "Keep exactly one TLS-RPT record: with more, senders send no reports. For example " + fixed,
        {"RFC 8460 3"}};
  }
  if (records.empty()) {
    return {"Publish a TLS-RPT record so that senders report failed TLS deliveries: " + fixed,
            {"RFC 8460 3"}};
  }
  return {"Give the record a rua tag of mailto: or https: addresses: " + fixed, {"RFC 8460 3"}};
}

Fix bimiFix(std::string_view domain, const wire::Map& ev) {
  const std::string d(domain);
  const std::vector<std::string> draft{"draft-brand-indicators-for-message-identification 4",
                                       "RFC 7489 6.3"};
  if (has(ev, "error")) return lookupFailed("the BIMI record");
  const auto records = texts(ev, "records");
  const std::string example =
      "default._bimi." + d + ". IN TXT \"v=BIMI1; l=https://" + d + "/logo.svg\"";
  if (records.empty()) {
    return {"Optional: to show a logo, publish " + example +
                " (an SVG Tiny PS logo) under a DMARC policy of quarantine or reject at pct=100.",
            draft};
  }
  if (records.size() > 1) return {"Keep exactly one BIMI record: " + example, draft};
  const std::string logo = text(ev, "logo");
  if (has(ev, "dmarc_enforcing") && !flag(ev, "dmarc_enforcing")) {
    return {"Enforce DMARC for all mail (p=quarantine or p=reject, pct=100 or no pct) at _dmarc." +
                d + "; mail clients show the BIMI logo only then.",
            draft};
  }
  if (logo.empty() && text(ev, "authority").empty()) {
    return {"Nothing to change: the record declines to publish a logo.", draft};
  }
  return {
      "Point l= at an https URL of an SVG logo, and a= (if given) at an https URL of its "
      "certificate: " +
          example,
      draft};
}

Fix fixFor(std::string_view id, std::string_view domain, const wire::Map& ev) {
  if (id == "ns") return nsFix(domain, ev);
  if (id == "soa") return soaFix(domain, ev);
  if (id == "mx") return mxFix(domain, ev);
  if (id == "spf") return spfFix(domain, ev);
  if (id == "mx-reverse-dns") return mxReverseFix(ev);
  if (id == "dmarc") return dmarcFix(domain, ev);
  if (id == "mta-sts") return mtaStsFix(domain, ev);
  if (id == "tls-rpt") return tlsRptFix(domain, ev);
  if (id == "dnssec") return dnssecFix(ev);
  if (id == "caa") return caaFix(domain, ev);
  if (id == "ipv6") return ipv6Fix(domain, ev);
  if (id == "bimi") return bimiFix(domain, ev);
  return nameFix(id, domain, ev);
}

}  // namespace

void AddRemedy(std::string_view checkID, std::string_view domain, Outcome& outcome) {
  if (outcome.status == cs::kPass) return;
  Fix fix;
  if (outcome.status == cs::kSkip && outcome.evidence.empty()) {
    // Nothing was looked at, so no record and no RFC is at fault.
    fix = {"Run the audit again: it was stopped before this check could look.", {}};
  } else {
    fix = fixFor(checkID, domain, outcome.evidence);
  }
  if (fix.remedy.empty()) {
    fix = {"See the explanation: mend the record it names and run the audit again.", {}};
  }
  outcome.evidence["remedy"] = wire::Text(fix.remedy);
  outcome.evidence["references"] = wire::Texts(fix.references);
}

}  // namespace service::reports
