#include <GeoIP.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "service/net/reply.h"
#include "service/tools/net_names.h"
#include "service/tools/reference/first_address.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/targets.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "geoip";

struct GeoFree {
  void operator()(GeoIP* g) const { GeoIP_delete(g); }
};

struct Database {
  std::unique_ptr<GeoIP, GeoFree> db;
  std::string path;
  std::string info;  // "GEO-106FREE 20191224 Build 1 Copyright (c) ..."
  std::string date;  // "2019-12-24" from the info line
};

// The libGeoIP handles are not documented as safe across threads, so each
// database is opened once and every lookup holds this lock.
std::mutex& lock() {
  static std::mutex mu;
  return mu;
}

wire::Expected<Database*> openDatabase(const std::string& path) {
  static std::map<std::string, Database> opened;
  if (auto it = opened.find(path); it != opened.end()) return &it->second;
  GeoIP* g = GeoIP_open(path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
  if (!g) {
    return wire::Fail(
        wire::ErrorKind::kOther,
        "the country database " + path + " cannot be read (is geoip-database installed?)");
  }
  Database d{std::unique_ptr<GeoIP, GeoFree>(g), path, "", ""};
  if (char* info = GeoIP_database_info(g)) {
    d.info = info;
    free(info);
  }
  for (std::size_t i = 0; i + 8 <= d.info.size(); ++i) {
    const std::string w = d.info.substr(i, 8);
    if (w.find_first_not_of("0123456789") == std::string::npos &&
        (i == 0 || d.info[i - 1] == ' ')) {
      d.date = w.substr(0, 4) + "-" + w.substr(4, 2) + "-" + w.substr(6, 2);
      break;
    }
  }
  return &opened.emplace(path, std::move(d)).first->second;
}

}  // namespace

wire::Expected<wire::Map> GeoIp(const Env& env, std::string_view input) {
  auto target = ReadLookupTarget(input);
  if (!target || target->kind == LookupTarget::Kind::kAsn)
    return BadInput(kId, "expected an IP address or a host name");
  egress::Address address = target->address;
  wire::Map reply{{"query", Text(target->text)}};
  if (target->kind == LookupTarget::Kind::kDomain) {
    auto found = FirstAddress(env, target->text);
    if (!found) return std::unexpected(Prefixed(kId, found.error()));
    address = *found;
  }
  const std::string text = address.text();
  const std::string path = env.tools.geoipDir + (address.v6 ? "/GeoIPv6.dat" : "/GeoIP.dat");
  std::lock_guard guard(lock());
  auto db = openDatabase(path);
  if (!db) return std::unexpected(Prefixed(kId, db.error()));
  GeoIP* g = (*db)->db.get();
  const char* code = address.v6 ? GeoIP_country_code_by_addr_v6(g, text.c_str())
                                : GeoIP_country_code_by_addr(g, text.c_str());
  const char* name = address.v6 ? GeoIP_country_name_by_addr_v6(g, text.c_str())
                                : GeoIP_country_name_by_addr(g, text.c_str());
  reply["address"] = Text(text);
  reply["database"] =
      MapValue({{"file", Text(path)}, {"edition", Text((*db)->info)}, {"date", Text((*db)->date)}});
  reply["precision"] = Text("country only");
  if (!code || std::string_view(code) == "--") {
    reply["found"] = Bool(false);
    reply["verdict"] =
        Text(text + " has no country in the database (a reserved or unassigned range)");
    return reply;
  }
  reply["found"] = Bool(true);
  reply["country_code"] = Text(code);
  reply["country"] = Text(name ? name : code);
  reply["verdict"] = Text(text + " is in " + std::string(name ? name : code) + " (" + code +
                          "), by the database of " + (*db)->date);
  return reply;
}

}  // namespace service::tools
