#pragma once

// What the remedies of the DNS checks (remedy_dns.cpp) and of the mail checks
// (remedy_mail.cpp) share with the table that picks one (remedy.cpp): the
// remedy itself and the readers of a check's evidence. Included by those
// three files only.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/words.h"
#include "wire/object.h"
#include "wire/values.h"

namespace service::reports::remedy {

namespace cs = protocol::check_status;
using wire::Value;

struct Fix {
  std::string remedy;
  std::vector<std::string> references;
};

inline const Value* member(const wire::Map& m, std::string_view name, Value::Kind kind) {
  const auto found = m.find(name);
  return found == m.end() || found->second.kind() != kind ? nullptr : &found->second;
}

inline std::string text(const wire::Map& m, std::string_view name) {
  const Value* v = member(m, name, Value::Kind::kText);
  return v ? v->asText() : std::string();
}

inline bool has(const wire::Map& m, std::string_view name) { return m.find(name) != m.end(); }

inline bool flag(const wire::Map& m, std::string_view name) {
  const Value* v = member(m, name, Value::Kind::kBool);
  return v && v->asBool();
}

inline std::vector<std::string> texts(const wire::Map& m, std::string_view name) {
  std::vector<std::string> out;
  if (const Value* v = member(m, name, Value::Kind::kList)) {
    for (const Value& item : v->asList()) {
      if (item.kind() == Value::Kind::kText) out.push_back(item.asText());
    }
  }
  return out;
}

inline std::vector<const wire::Map*> maps(const wire::Map& m, std::string_view name) {
  std::vector<const wire::Map*> out;
  if (const Value* v = member(m, name, Value::Kind::kList)) {
    for (const Value& item : v->asList()) {
      if (item.kind() == Value::Kind::kMap) out.push_back(&item.asMap());
    }
  }
  return out;
}

inline long number(const wire::Map& m, std::string_view name) {
  const Value* v = member(m, name, Value::Kind::kNumber);
  return v ? static_cast<long>(v->asNumber()) : 0;
}

inline std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out;
}

inline std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A failed look-up says nothing about the records: the name servers must
// answer first.
// The explanation names the error already.
inline Fix lookupFailed(std::string_view what) {
  return {"Make the name servers answer the query for " + std::string(what) +
              ", then audit again: a SERVFAIL usually means signatures that do not validate, a "
              "time-out servers that cannot be reached.",
          {"RFC 1035 4.1.1", "RFC 4035 5.5"}};
}

// The remedy of each check, by what its evidence holds.
Fix nameFix(std::string_view id, std::string_view domain, const wire::Map& ev);
Fix nsFix(std::string_view domain, const wire::Map& ev);
Fix soaFix(std::string_view domain, const wire::Map& ev);
Fix caaFix(std::string_view domain, const wire::Map& ev);
Fix ipv6Fix(std::string_view domain, const wire::Map& ev);
Fix dnssecFix(const wire::Map& ev);
Fix spfFix(std::string_view domain, const wire::Map& ev);
Fix mxFix(std::string_view domain, const wire::Map& ev);
Fix mxReverseFix(const wire::Map& ev);
Fix dmarcFix(std::string_view domain, const wire::Map& ev);
Fix mtaStsFix(std::string_view domain, const wire::Map& ev);
Fix tlsRptFix(std::string_view domain, const wire::Map& ev);
Fix bimiFix(std::string_view domain, const wire::Map& ev);

}  // namespace service::reports::remedy
