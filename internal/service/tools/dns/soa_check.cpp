#include <ctime>
#include <set>

#include "protocol/words.h"
#include "service/net/dns/record_json.h"
#include "service/net/reply.h"
#include "service/tools/dns/authority.h"
#include "service/tools/dns/common.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "soa-check";
namespace status = protocol::check_status;

// RFC 1912 2.2 (refresh, retry, expire) and RFC 2308 5 (the negative
// caching TTL in the last field), in seconds.
struct TimerAdvice {
  const char* field;
  std::size_t index;  // in the SOA's rdata
  long low, high;
  const char* advice;
};
constexpr TimerAdvice kAdvice[] = {
    {"refresh", 3, 1200, 43200, "20 minutes to 12 hours (RFC 1912)"},
    {"retry", 4, 120, 7200, "2 minutes to 2 hours, below refresh (RFC 1912)"},
    {"expire", 5, 1209600, 2419200, "2 to 4 weeks (RFC 1912)"},
    {"minimum", 6, 300, 86400, "5 minutes to 1 day; 1 to 3 hours works well (RFC 2308)"},
};

long field(const std::vector<std::string>& d, std::size_t i) { return std::atol(d[i].c_str()); }

// Whether the serial reads as YYYYMMDDnn, and then whether that date is
// later than tomorrow.
void judgeSerial(const std::string& serial, wire::Map& out, std::vector<std::string>& notes) {
  if (serial.size() != 10) {
    out["serial_format"] = Text("a counter");
    return;
  }
  std::tm tm{};
  tm.tm_year = std::atoi(serial.substr(0, 4).c_str()) - 1900;
  tm.tm_mon = std::atoi(serial.substr(4, 2).c_str()) - 1;
  tm.tm_mday = std::atoi(serial.substr(6, 2).c_str());
  if (tm.tm_year < 90 || tm.tm_year > 200 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 ||
      tm.tm_mday > 31) {
    out["serial_format"] = Text("a counter");
    return;
  }
  out["serial_format"] = Text("a date, YYYYMMDDnn");
  const std::time_t when = timegm(&tm);
  if (when > std::time(nullptr) + 86400) {
    notes.push_back("the serial " + serial + " is a date in the future");
  }
}

}  // namespace

wire::Expected<wire::Map> SoaCheck(const Env& env, std::string_view input) {
  auto q = ReadZoneQuestion(kId, env, input);
  if (!q) return std::unexpected(q.error());
  if (q->done) return std::move(q->reply);
  const std::string& zone = q->zone;
  wire::Map reply = std::move(q->reply);
  auto servers = ZoneServers(env, zone);
  if (!servers) return std::unexpected(Prefixed(kId, servers.error()));

  std::vector<std::string> problems;
  std::optional<dns::Record> first;
  std::set<std::string> serials, primaries;
  wire::List answers;
  std::size_t asked = 0, answered = 0;
  for (const NameServer& s : *servers) {
    for (const std::string& a : s.addresses) {
      ++asked;
      const ServerReply r = AskServer(env, s.name, a, zone, "SOA");
      wire::Map m = ServerReplyJson(r);
      std::vector<dns::Record> soa;
      if (r.answer) soa = r.answer->OfType("SOA");
      if (Authoritative(r) && !soa.empty() && soa[0].data.size() == 7) {
        ++answered;
        m["soa"] = dns::RecordJson(soa[0]);
        serials.insert(soa[0].data[2]);
        primaries.insert(soa[0].data[0]);
        if (!first) first = soa[0];
      } else if (r.answer) {
        problems.push_back(s.name + " (" + a + ") answers without the zone's SOA and authority");
      } else {
        problems.push_back(s.name + " (" + a + "): " + r.error);
      }
      answers.push_back(MapValue(std::move(m)));
    }
  }
  reply["servers"] = wire::Value::Of(std::move(answers));
  reply["serials"] = Texts({serials.begin(), serials.end()});
  if (!first) {
    reply["problems"] = Texts(problems);
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text(asked == 0 ? "No name server of " + zone + " has an address to ask."
                                       : "None of the " + Plural(asked, "server address") + " of " +
                                             zone + " answers with the zone's SOA.");
    return reply;
  }
  if (serials.size() > 1) {
    problems.push_back("the servers hand out " + Plural(serials.size(), "serial") + " (" +
                       *serials.begin() + " to " + *serials.rbegin() +
                       "): a change has not reached every server");
  }
  if (primaries.size() > 1)
    problems.push_back("the servers name different primary servers (MNAME)");
  const auto& d = first->data;
  wire::Map timers, advice;
  for (const TimerAdvice& t : kAdvice) {
    const long v = field(d, t.index);
    timers[t.field] = Number(static_cast<double>(v));
    advice[t.field] = Text(t.advice);
    if (v < t.low || v > t.high) {
      problems.push_back(std::string(t.field) + " is " + std::to_string(v) +
                         " s; advised: " + t.advice);
    }
  }
  if (field(d, 4) >= field(d, 3)) problems.push_back("retry is not shorter than refresh");
  wire::Map soaJson{{"primary", Text(d[0])}, {"contact", Text(d[1])}, {"serial", Text(d[2])}};
  judgeSerial(d[2], soaJson, problems);
  reply["soa"] = MapValue(std::move(soaJson));
  reply["timers"] = MapValue(std::move(timers));
  reply["advice"] = MapValue(std::move(advice));
  reply["problems"] = Texts(problems);
  if (problems.empty()) {
    reply["status"] = Text(status::kPass);
    reply["verdict"] = Text("All " + Plural(answered, "server address") + " of " + zone +
                            " hand out serial " + d[2] + ", with timers as advised.");
  } else {
    reply["status"] = Text(status::kWarn);
    reply["verdict"] = Text(std::to_string(answered) + " of " + Plural(asked, "server address") +
                            " answer with the SOA of " + zone + ", but " + problems[0] + ".");
  }
  return reply;
}

}  // namespace service::tools
