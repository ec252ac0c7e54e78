#include "service/tools/reference/block_lists.h"

#include "service/net/reply.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

struct Code {
  std::string_view zonePart;  // a zone holding this text uses the code
  std::string_view code;
  std::string_view status;  // "listed" or "refused"
  std::string_view meaning;
};

// Return codes that the lists publish. Codes in 127.255.255.0/24 are a
// refusal wherever they come from (a query through a public resolver, or
// too many queries).
constexpr Code kCodes[] = {
    {"dbl.spamhaus", "127.0.1.2", "listed", "spam domain"},
    {"dbl.spamhaus", "127.0.1.4", "listed", "phishing domain"},
    {"dbl.spamhaus", "127.0.1.5", "listed", "malware domain"},
    {"dbl.spamhaus", "127.0.1.6", "listed", "botnet command and control domain"},
    {"dbl.spamhaus", "127.0.1.102", "listed", "abused legitimate domain (spam)"},
    {"dbl.spamhaus", "127.0.1.103", "listed", "abused legitimate redirector"},
    {"dbl.spamhaus", "127.0.1.104", "listed", "abused legitimate domain (phishing)"},
    {"dbl.spamhaus", "127.0.1.105", "listed", "abused legitimate domain (malware)"},
    {"dbl.spamhaus", "127.0.1.106", "listed", "abused legitimate domain (botnet)"},
    {"zen.spamhaus", "127.0.0.2", "listed", "SBL: known spam source"},
    {"zen.spamhaus", "127.0.0.3", "listed", "SBL CSS: snowshoe spam"},
    {"zen.spamhaus", "127.0.0.4", "listed", "XBL: exploited or infected host"},
    {"zen.spamhaus", "127.0.0.5", "listed", "XBL: exploited or infected host"},
    {"zen.spamhaus", "127.0.0.6", "listed", "XBL: exploited or infected host"},
    {"zen.spamhaus", "127.0.0.7", "listed", "XBL: exploited or infected host"},
    {"zen.spamhaus", "127.0.0.9", "listed", "DROP: hijacked or criminal network"},
    {"zen.spamhaus", "127.0.0.10", "listed", "PBL: end-user range (ISP), should not send mail"},
    {"zen.spamhaus", "127.0.0.11", "listed", "PBL: end-user range, should not send mail"},
    {"uribl.com", "127.0.0.1", "refused", "the list refuses queries from this resolver"},
};

// multi.uribl.com and multi.surbl.org give a bit mask in the last octet.
struct Bit {
  std::string_view zonePart;
  int bit;
  std::string_view meaning;
};
constexpr Bit kBits[] = {
    {"uribl.com", 2, "URIBL black: spam domain"},
    {"uribl.com", 4, "URIBL grey: bulk mail"},
    {"uribl.com", 8, "URIBL red: new spam domain"},
    {"surbl.org", 8, "SURBL phishing"},
    {"surbl.org", 16, "SURBL malware"},
    {"surbl.org", 64, "SURBL abuse (spam)"},
    {"surbl.org", 128, "SURBL cracked site"},
};

struct Decoded {
  std::string status;
  std::vector<std::string> meaning;
};

Decoded decode(const std::string& zone, const std::string& code) {
  if (code.starts_with("127.255.255."))
    return {"refused", {"the list refused the query (" + code + ")"}};
  for (const Code& c : kCodes) {
    if (zone.find(c.zonePart) != std::string::npos && c.code == code)
      return {std::string(c.status), {std::string(c.meaning)}};
  }
  if (!code.starts_with("127.")) return {"error", {"an answer outside 127.0.0.0/8 (" + code + ")"}};
  Decoded d{"listed", {}};
  const int last = std::atoi(code.c_str() + code.rfind('.') + 1);
  for (const Bit& b : kBits) {
    if (zone.find(b.zonePart) != std::string::npos && (last & b.bit))
      d.meaning.emplace_back(b.meaning);
  }
  if (d.meaning.empty()) d.meaning.push_back("listed (return code " + code + ")");
  return d;
}

}  // namespace

ListAnswers AskLists(const Env& env, const std::string& label,
                     const std::vector<std::string>& zones) {
  ListAnswers out;
  for (const std::string& zone : zones) {
    const std::string name = label + "." + zone;
    wire::Map m{{"list", Text(zone)}, {"query", Text(name)}};
    auto ans = env.resolver.Query(name, "A");
    if (!ans) {
      m["status"] = Text("error");
      m["error"] = Text(ans.error().message);
      ++out.failed;
      out.results.push_back(MapValue(std::move(m)));
      continue;
    }
    const auto records = ans->OfType("A");
    if (ans->rcode == 3 || (ans->rcode == 0 && records.empty())) {
      m["status"] = Text("not listed");
    } else if (ans->rcode != 0) {
      m["status"] = Text("error");
      m["error"] = Text("the list answered " + ans->rcodeText);
      ++out.failed;
    } else {
      std::vector<std::string> codes, meaning;
      std::string status = "listed";
      for (const auto& r : records) {
        if (r.data.empty()) continue;
        codes.push_back(r.data[0]);
        Decoded d = decode(zone, r.data[0]);
        if (d.status != "listed") status = d.status;
        meaning.insert(meaning.end(), d.meaning.begin(), d.meaning.end());
      }
      m["status"] = Text(status);
      m["codes"] = Texts(codes);
      m["meaning"] = Texts(meaning);
      if (status == "listed") {
        ++out.listed;
        if (auto t = env.resolver.Query(name, "TXT"); t && t->rcode == 0) {
          std::vector<std::string> reasons;
          for (const auto& r : t->OfType("TXT")) {
            std::string joined;
            for (const std::string& part : r.data) joined += part;
            reasons.push_back(joined);
          }
          if (!reasons.empty()) m["reasons"] = Texts(reasons);
        }
      } else if (status == "refused") {
        ++out.refused;
      } else {
        ++out.failed;
      }
    }
    out.results.push_back(MapValue(std::move(m)));
  }
  return out;
}

}  // namespace service::tools
