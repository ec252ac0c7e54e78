#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/reports/remedy_parts.h"
#include "text/ascii_case.h"

namespace service::reports::remedy {

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace service::reports::remedy
