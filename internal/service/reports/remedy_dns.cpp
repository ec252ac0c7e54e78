#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "service/reports/remedy_parts.h"
#include "text/ascii_case.h"

namespace service::reports::remedy {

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

}  // namespace service::reports::remedy
