#include "service/net/records/txt.h"

#include "service/net/records/tags.h"
#include "text/ascii_case.h"

namespace service::net::records {

wire::Expected<TxtMatch> FindTxt(const dns::Resolver& resolver, std::string_view name,
                                 std::string_view prefix) {
  auto ans = resolver.Query(name, "TXT");
  if (!ans) return std::unexpected(ans.error());
  if (!ans->Ok() && !ans->NxDomain()) {
    return wire::Fail(wire::ErrorKind::kStatus,
                      "DNS query " + std::string(name) + " TXT: " + ans->rcodeText);
  }
  TxtMatch m;
  m.rcode = ans->rcodeText;
  const std::string want = text::AsciiLower(prefix);
  const auto txt = ans->OfType("TXT");
  m.answers = txt.size();
  for (const dns::Record& r : txt) {
    // Every TXT record of the answer belongs to the name, through a CNAME
    // chain when there is one.
    const std::string t = r.Text();
    if (text::AsciiLower(std::string_view(t).substr(0, want.size())) != want) continue;
    if (t.size() > want.size() && t[want.size()] != ' ' && t[want.size()] != ';') continue;
    m.records.push_back(t);
  }
  return m;
}

}  // namespace service::net::records
