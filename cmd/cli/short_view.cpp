#include "short_view.h"

#include <cmath>
#include <vector>

#include "terminal_text.h"

namespace cli {

namespace {

using wire::Value;

// The member `name` of `map` when it has kind `kind`, else null.
const Value* member(const wire::Map& map, std::string_view name, Value::Kind kind) {
  const auto found = map.find(name);
  if (found == map.end() || found->second.kind() != kind) return nullptr;
  return &found->second;
}

std::string text(const wire::Map& map, std::string_view name) {
  const Value* v = member(map, name, Value::Kind::kText);
  return v != nullptr ? v->asText() : std::string();
}

std::string number(const wire::Map& map, std::string_view name) {
  const Value* v = member(map, name, Value::Kind::kNumber);
  if (v == nullptr) return {};
  const double d = v->asNumber();
  if (std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
  return std::to_string(d);
}

// The maps of the list member `name`.
std::vector<const wire::Map*> maps(const wire::Map& map, std::string_view name) {
  std::vector<const wire::Map*> out;
  const Value* list = member(map, name, Value::Kind::kList);
  if (list == nullptr) return out;
  for (const Value& item : list->asList()) {
    if (item.kind() == Value::Kind::kMap) out.push_back(&item.asMap());
  }
  return out;
}

std::vector<std::string> texts(const wire::Map& map, std::string_view name) {
  std::vector<std::string> out;
  const Value* list = member(map, name, Value::Kind::kList);
  if (list == nullptr) return out;
  for (const Value& item : list->asList()) {
    if (item.kind() == Value::Kind::kText) out.push_back(item.asText());
  }
  return out;
}

std::string quoted(std::string_view s) {
  std::string out("\"");
  for (const char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void line(std::string& out, std::string_view l) { out.append(Printable(l)).push_back('\n'); }

// ";" and why nothing was listed: the rcode when it is not NOERROR, or "no records".
void nothing(std::string& out, const wire::Map& reply, std::string_view what) {
  const std::string rcode = text(reply, "rcode");
  std::string l("; ");
  l.append(what);
  l.append(rcode.empty() || rcode == "NOERROR" ? ": none" : ": " + rcode);
  line(out, l);
}

void joined(std::string& l, const std::vector<std::string>& parts) {
  for (const std::string& p : parts) l.append(" ").append(p);
}

std::string dnsLookup(const wire::Map& reply) {
  static constexpr std::string_view kTypes[] = {"A",  "AAAA", "CNAME", "MX",
                                                "NS", "TXT",  "SOA",   "CAA"};
  const Value* records = member(reply, "records", Value::Kind::kMap);
  const Value* errors = member(reply, "errors", Value::Kind::kMap);
  std::string out;
  for (const std::string_view type : kTypes) {
    std::string pad(type);
    pad.resize(6, ' ');
    if (errors != nullptr) {
      const auto e = errors->asMap().find(type);
      if (e != errors->asMap().end() && e->second.kind() == Value::Kind::kText) {
        line(out, "; " + pad + e->second.asText());
        continue;
      }
    }
    if (records == nullptr) continue;
    const auto found = records->asMap().find(type);
    if (found == records->asMap().end() || found->second.kind() != Value::Kind::kList) continue;
    for (const Value& r : found->second.asList()) {
      if (r.kind() != Value::Kind::kMap) continue;
      const wire::Map& m = r.asMap();
      if (type == "TXT") {
        line(out, pad + quoted(text(m, "value")));
      } else if (type == "CAA") {
        line(out, pad + number(m, "flags") + " " + text(m, "tag") + " " + quoted(text(m, "value")));
      } else {
        line(out, pad + text(m, "value"));
      }
    }
  }
  if (out.empty()) nothing(out, reply, "records");
  return out;
}

std::string mxLookup(const wire::Map& reply) {
  std::string out;
  for (const wire::Map* h : maps(reply, "mx")) {
    std::string l = number(*h, "preference") + " " + text(*h, "host");
    joined(l, texts(*h, "addresses"));
    if (const std::string e = text(*h, "error"); !e.empty()) l.append(" ; ").append(e);
    line(out, l);
  }
  if (!out.empty()) return out;
  if (const Value* v = member(reply, "null_mx", Value::Kind::kBool); v != nullptr && v->asBool()) {
    line(out, "0 . ; null MX: no mail accepted");
    return out;
  }
  if (const Value* implicit = member(reply, "implicit_mx", Value::Kind::kMap)) {
    std::string l = "; no MX, implicit: " + text(implicit->asMap(), "host");
    joined(l, texts(implicit->asMap(), "addresses"));
    line(out, l);
    return out;
  }
  nothing(out, reply, "MX");
  return out;
}

std::string txtLookup(const wire::Map& reply) {
  std::string out;
  for (const wire::Map* r : maps(reply, "records")) {
    std::vector<std::string> parts;
    for (const std::string& s : texts(*r, "strings")) parts.push_back(quoted(s));
    std::string l;
    joined(l, parts);
    line(out, l.empty() ? l : l.substr(1));
  }
  if (out.empty()) nothing(out, reply, "TXT");
  return out;
}

std::string reverseDns(const wire::Map& reply) {
  std::string out;
  for (const wire::Map* p : maps(reply, "ptr")) line(out, text(*p, "name"));
  if (out.empty()) nothing(out, reply, "PTR");
  return out;
}

std::string caaLookup(const wire::Map& reply) {
  std::string out;
  for (const wire::Map* r : maps(reply, "records")) {
    line(out, number(*r, "flags") + " " + text(*r, "tag") + " " + quoted(text(*r, "value")));
  }
  if (out.empty()) {
    const std::string verdict = text(reply, "verdict");
    line(out, "; " + (verdict.empty() ? std::string("CAA: none") : verdict));
  }
  return out;
}

std::string tcpConnect(const wire::Map& reply) {
  std::string l = text(reply, "host") + ":" + number(reply, "port") + " " + text(reply, "address") +
                  " " + text(reply, "state") + " " + number(reply, "connect_ms") + "ms";
  if (const std::string d = text(reply, "detail"); !d.empty()) l.append(" ; ").append(d);
  std::string out;
  line(out, l);
  return out;
}

}  // namespace

std::optional<std::string> ShortView(std::string_view toolID, const wire::Object& reply) {
  if (reply.absent()) return std::nullopt;
  const wire::Map& m = *reply.members;
  if (toolID == "dns-lookup") return dnsLookup(m);
  if (toolID == "mx-lookup") return mxLookup(m);
  if (toolID == "txt-lookup") return txtLookup(m);
  if (toolID == "reverse-dns") return reverseDns(m);
  if (toolID == "caa-lookup") return caaLookup(m);
  if (toolID == "tcp-connect") return tcpConnect(m);
  return std::nullopt;
}

}  // namespace cli
