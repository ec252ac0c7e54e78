#include "service/net/dns/record_json.h"

#include <cstdlib>

#include "wire/values.h"

namespace service::net::dns {
namespace {

// A number field of a record, from its text form.
wire::Value num(const std::string& s) { return wire::Number(std::strtod(s.c_str(), nullptr)); }

}  // namespace

wire::Value RecordJson(const Record& r) {
  wire::Map m{
      {"name", wire::Text(r.name)}, {"ttl", wire::Number(r.ttl)}, {"value", wire::Text(r.Text())}};
  const auto& d = r.data;
  if (r.type == "MX" && d.size() == 2) {
    m["preference"] = num(d[0]);
    m["exchange"] = wire::Text(d[1]);
  } else if (r.type == "SOA" && d.size() == 7) {
    m["mname"] = wire::Text(d[0]);
    m["rname"] = wire::Text(d[1]);
    m["serial"] = num(d[2]);
    m["refresh"] = num(d[3]);
    m["retry"] = num(d[4]);
    m["expire"] = num(d[5]);
    m["minimum"] = num(d[6]);
  } else if (r.type == "CAA" && d.size() == 3) {
    m["flags"] = num(d[0]);
    m["tag"] = wire::Text(d[1]);
    m["value"] = wire::Text(d[2]);
  }
  return wire::Value::Of(std::move(m));
}

wire::Value RecordsJson(const std::vector<Record>& records) {
  wire::List l;
  for (const Record& r : records) l.push_back(RecordJson(r));
  return wire::Value::Of(std::move(l));
}

}  // namespace service::net::dns
