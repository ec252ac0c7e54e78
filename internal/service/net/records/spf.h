#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "service/net/dns/resolver.h"
#include "wire/error.h"

namespace service::net::records {

// RFC 7208 4.6.4: at most this many terms that cause DNS lookups,
inline constexpr int kSpfLookupLimit = 10;
// and at most this many of their lookups may find nothing ("void": NXDOMAIN,
// or an answer without records).
inline constexpr int kSpfVoidLookupLimit = 2;

struct SpfTerm {
  char qualifier = 0;   // '+', '-', '~', '?' for a mechanism; 0 for a modifier
  std::string name;     // "ip4", "include", "all", "redirect", ...
  std::string value;    // after ':' or '=', may be empty
  bool lookup = false;  // counts against the limit
};

// What the SPF record of one domain says, with its includes followed.
struct SpfReport {
  std::string domain;
  std::vector<std::string> records;  // every "v=spf1" record found
  std::string record;                // the one evaluated (when exactly one)
  std::vector<SpfTerm> terms;
  int lookups = 0;                       // over the whole include/redirect tree
  std::vector<std::string> voidLookups;  // the terms whose lookup found nothing
  std::vector<std::string> includes;     // every domain reached by include/redirect
  std::string all;                       // the final all's qualifier+"all", or empty
  std::vector<std::string> errors;       // permanent errors: the record is invalid
  std::vector<std::string> warnings;

  bool Found() const { return !records.empty(); }
  bool Valid() const { return records.size() == 1 && errors.empty(); }
};

// Reads the SPF record of `domain`, follows include: and redirect= to count
// lookups, and looks up the names of a, mx and exists terms (those without
// macros) to count the void ones. Errors in the record (two records, an
// unknown term, a bad ip4/ip6, an include without a record, more than 10
// lookups, more than 2 void lookups, a loop) are reported in the result, a
// term whose lookup failed as a warning; fails only when DNS gives no answer
// for the domain itself. Any thread.
wire::Expected<SpfReport> CheckSpf(const dns::Resolver& resolver, std::string_view domain);

// Splits one record's text into terms; syntax errors go to `errors`.
std::vector<SpfTerm> ParseSpf(std::string_view record, std::vector<std::string>& errors);

}  // namespace service::net::records
