#include "service/net/dns/resolver.h"

#include <arpa/inet.h>
#include <ldns/ldns.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "text/ascii_case.h"

namespace service::net::dns {
namespace {

struct ResolverFree {
  void operator()(ldns_resolver* r) const { ldns_resolver_deep_free(r); }
};
struct PktFree {
  void operator()(ldns_pkt* p) const { ldns_pkt_free(p); }
};
struct RdfFree {
  void operator()(ldns_rdf* d) const { ldns_rdf_deep_free(d); }
};
using ResolverPtr = std::unique_ptr<ldns_resolver, ResolverFree>;
using PktPtr = std::unique_ptr<ldns_pkt, PktFree>;
using RdfPtr = std::unique_ptr<ldns_rdf, RdfFree>;

bool isAddress(const std::string& s) {
  unsigned char buf[16];
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

std::string rdfText(const ldns_rdf* rdf) {
  char* s = ldns_rdf2str(rdf);
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

std::string lowerName(std::string s) {
  if (!s.empty() && s.back() == '.') s.pop_back();
  return text::AsciiLower(s);
}

std::string fieldText(const ldns_rdf* rdf) {
  switch (ldns_rdf_get_type(rdf)) {
    case LDNS_RDF_TYPE_STR: {  // one length byte, then the bytes
      const std::uint8_t* d = ldns_rdf_data(rdf);
      const std::size_t n = ldns_rdf_size(rdf);
      if (n == 0) return "";
      std::size_t len = d[0];
      if (len > n - 1) len = n - 1;
      return std::string(reinterpret_cast<const char*>(d + 1), len);
    }
    case LDNS_RDF_TYPE_LONG_STR:
    case LDNS_RDF_TYPE_TAG: {
      const auto* d = reinterpret_cast<const char*>(ldns_rdf_data(rdf));
      if (ldns_rdf_get_type(rdf) == LDNS_RDF_TYPE_TAG && ldns_rdf_size(rdf) > 0) {
        return std::string(d + 1, ldns_rdf_size(rdf) - 1);
      }
      return std::string(d, ldns_rdf_size(rdf));
    }
    case LDNS_RDF_TYPE_DNAME:
      return lowerName(rdfText(rdf));
    default:
      return rdfText(rdf);
  }
}

std::vector<Record> records(const ldns_rr_list* list) {
  std::vector<Record> out;
  if (!list) return out;
  for (std::size_t i = 0; i < ldns_rr_list_rr_count(list); ++i) {
    const ldns_rr* rr = ldns_rr_list_rr(list, i);
    Record r;
    r.name = lowerName(rdfText(ldns_rr_owner(rr)));
    char* t = ldns_rr_type2str(ldns_rr_get_type(rr));
    r.type = t ? t : "";
    std::free(t);
    r.ttl = ldns_rr_ttl(rr);
    char* whole = ldns_rr2str(rr);
    r.presentation = whole ? whole : "";
    std::free(whole);
    while (!r.presentation.empty() && r.presentation.back() == '\n') r.presentation.pop_back();
    for (std::size_t f = 0; f < ldns_rr_rd_count(rr); ++f) {
      r.data.push_back(fieldText(ldns_rr_rdf(rr, f)));
    }
    out.push_back(std::move(r));
  }
  // A set of records has no order (RFC 2181 5), and servers rotate it: each
  // run of one owner and type is put in the order of its data, so that two
  // lookups of unchanged data read alike and "the first" is always the same.
  for (auto run = out.begin(); run != out.end();) {
    auto end = std::find_if(run, out.end(), [&](const Record& r) {
      return r.name != run->name || r.type != run->type;
    });
    std::stable_sort(run, end, [](const Record& a, const Record& b) { return a.data < b.data; });
    run = end;
  }
  return out;
}

// Why ldns could not send or receive: ldns says "Error creating socket" for
// any failure of its socket calls, sendto's as well, while the errno they
// left says what it was ("Network is unreachable").
std::string failureText(ldns_status status, int err) {
  const bool socketCall = status == LDNS_STATUS_SOCKET_ERROR || status == LDNS_STATUS_NETWORK_ERR;
  if (socketCall && err != 0) return std::strerror(err);
  return ldns_get_errorstr_by_id(status);
}

std::string rcodeName(int rcode) {
  switch (rcode) {
    case 0:
      return "NOERROR";
    case 1:
      return "FORMERR";
    case 2:
      return "SERVFAIL";
    case 3:
      return "NXDOMAIN";
    case 4:
      return "NOTIMP";
    case 5:
      return "REFUSED";
    default:
      return "RCODE" + std::to_string(rcode);
  }
}

// What every message about a query starts with: "DNS query NAME TYPE: ".
std::string queryPrefix(std::string_view name, std::string_view type) {
  return "DNS query " + std::string(name) + " " + std::string(type) + ": ";
}

// Sets the time-out per try, cut short by the deadline of `limits`.
void setTimeout(ldns_resolver* res, std::chrono::milliseconds timeout, const QueryLimits* limits) {
  if (limits && limits->deadline != std::chrono::steady_clock::time_point::max()) {
    // A query started just before the deadline does not run far past it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        limits->deadline - std::chrono::steady_clock::now());
    timeout = std::clamp(left, std::chrono::milliseconds(1), timeout);
  }
  const auto ms = timeout.count();
  ldns_resolver_set_timeout(
      res, timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)});
}

}  // namespace

std::string Record::Text() const {
  std::string out;
  const bool txt = type == "TXT" || type == "SPF";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0 && !txt) out += ' ';
    out += data[i];
  }
  return out;
}

std::vector<Record> Answer::OfType(std::string_view type) const {
  std::vector<Record> out;
  for (const Record& r : answer) {
    if (r.type == type) out.push_back(r);
  }
  return out;
}

wire::Expected<std::vector<Record>> ParseRecords(std::string_view text) {
  struct ListFree {
    void operator()(ldns_rr_list* l) const { ldns_rr_list_deep_free(l); }
  };
  std::unique_ptr<ldns_rr_list, ListFree> list(ldns_rr_list_new());
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == ';') continue;
    ldns_rr* rr = nullptr;
    if (ldns_rr_new_frm_str(&rr, line.c_str(), 0, nullptr, nullptr) != LDNS_STATUS_OK) {
      return wire::Fail(wire::ErrorKind::kInvalidInput, "not a DNS record: " + line);
    }
    ldns_rr_list_push_rr(list.get(), rr);
  }
  return records(list.get());
}

wire::Expected<std::pair<std::string, std::uint16_t>> ParseServer(std::string_view text) {
  const std::string bad = "DNS server \"" + std::string(text) + "\": ";
  std::string host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) return wire::Fail(bad + "missing ']'");
    host = std::string(text.substr(1, close - 1));
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return wire::Fail(bad + "expected ':' after ']'");
      port = rest.substr(1);
    }
  } else if (text.find(':') != text.rfind(':')) {
    host = std::string(text);  // a bare IPv6 address
  } else {
    const auto colon = text.find(':');
    host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
  }
  if (!isAddress(host)) return wire::Fail(bad + "the host must be an IP address");
  std::uint16_t p = 53;
  if (!port.empty() || (text.size() > 0 && text.back() == ':')) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    if (ec != std::errc() || end != port.data() + port.size() || v == 0 || v > 65535) {
      return wire::Fail(bad + "the port must be 1 to 65535");
    }
    p = static_cast<std::uint16_t>(v);
  }
  return std::pair{host, p};
}

wire::Expected<Resolver> Resolver::New(const ResolverOptions& options) {
  Resolver r;
  r.options_ = options;
  if (r.options_.tries < 1) r.options_.tries = 1;
  if (!options.server.empty()) {
    auto parsed = ParseServer(options.server);
    if (!parsed) return std::unexpected(parsed.error());
    r.servers_.push_back(parsed->first);
    r.port_ = parsed->second;
    return r;
  }
  ldns_resolver* sys = nullptr;
  if (ldns_resolver_new_frm_file(&sys, nullptr) != LDNS_STATUS_OK || !sys) {
    return wire::Fail("system resolvers: /etc/resolv.conf could not be read");
  }
  ResolverPtr hold(sys);
  ldns_rdf** ns = ldns_resolver_nameservers(sys);
  for (std::size_t i = 0; i < ldns_resolver_nameserver_count(sys); ++i) {
    r.servers_.push_back(rdfText(ns[i]));
  }
  if (r.servers_.empty()) return wire::Fail("system resolvers: no nameserver configured");
  return r;
}

std::string Resolver::Describe() const {
  std::string out = "dns ";
  for (std::size_t i = 0; i < servers_.size(); ++i) {
    if (i) out += ", ";
    const bool v6 = servers_[i].find(':') != std::string::npos;
    if (port_ != 53) {
      out += v6 ? "[" + servers_[i] + "]:" : servers_[i] + ":";
      out += std::to_string(port_);
    } else {
      out += servers_[i];
    }
  }
  return out;
}

Resolver Resolver::Limited(QueryLimits limits) const {
  Resolver r = *this;
  r.limits_ = std::make_shared<const QueryLimits>(std::move(limits));
  return r;
}

std::optional<wire::Error> Resolver::refusal(bool toResolver) const {
  if (!limits_) return std::nullopt;
  if (limits_->stop.stop_requested()) {
    return wire::Error{"not sent: the work was stopped", wire::ErrorKind::kCancelled};
  }
  if (std::chrono::steady_clock::now() >= limits_->deadline) {
    // The budget is the whole run's: connections spend it as lookups do.
    return wire::Error{"not sent: the run's time was used up before it",
                       wire::ErrorKind::kDeadline};
  }
  if (toResolver && limits_->silent && limits_->silent->load() >= limits_->silentLimit) {
    return wire::Error{"not sent: the resolver left " + std::to_string(limits_->silent->load()) +
                           " queries in a row unanswered",
                       wire::ErrorKind::kNoAnswer};
  }
  return std::nullopt;
}

wire::Expected<Answer> Resolver::Query(std::string_view name, std::string_view type,
                                       QueryFlags flags) const {
  if (const auto why = refusal(true)) {
    return std::unexpected(wire::Wrap(queryPrefix(name, type), *why));
  }
  auto answer = send(servers_, port_, name, type, flags);
  if (limits_ && limits_->silent) {
    // Only a query that went out and came back empty counts; a malformed
    // name fails before sending.
    if (answer) {
      limits_->silent->store(0);
    } else if (answer.error().kind == wire::ErrorKind::kNoAnswer) {
      limits_->silent->fetch_add(1);
    }
  }
  return answer;
}

wire::Expected<Answer> Resolver::QueryAt(std::string_view address, std::uint16_t port,
                                         std::string_view name, std::string_view type,
                                         QueryFlags flags) const {
  if (const auto why = refusal(false)) {
    return std::unexpected(wire::Wrap(queryPrefix(name, type), *why));
  }
  return send({std::string(address)}, port, name, type, flags);
}

wire::Expected<Answer> Resolver::send(const std::vector<std::string>& servers, std::uint16_t port,
                                      std::string_view name, std::string_view type,
                                      QueryFlags flags) const {
  const std::string what = queryPrefix(name, type);
  const std::string typeText(type);
  const ldns_rr_type t = ldns_get_rr_type_by_name(typeText.c_str());
  if (t == 0) return wire::Fail(wire::ErrorKind::kInvalidInput, what + "unknown record type");
  const std::string nameText(name);
  RdfPtr qname(ldns_dname_new_frm_str(nameText.c_str()));
  if (!qname) return wire::Fail(wire::ErrorKind::kInvalidInput, what + "malformed name");

  ResolverPtr res(ldns_resolver_new());
  if (!res) return wire::Fail(what + "out of memory");
  for (const std::string& s : servers) {
    RdfPtr addr(ldns_rdf_new_frm_str(
        s.find(':') != std::string::npos ? LDNS_RDF_TYPE_AAAA : LDNS_RDF_TYPE_A, s.c_str()));
    if (!addr || ldns_resolver_push_nameserver(res.get(), addr.get()) != LDNS_STATUS_OK) {
      return wire::Fail(what + "bad server address " + s);
    }
  }
  ldns_resolver_set_port(res.get(), port);
  setTimeout(res.get(), options_.timeout, limits_.get());
  ldns_resolver_set_retry(res.get(), static_cast<std::uint8_t>(options_.tries));
  ldns_resolver_set_retrans(res.get(), 0);      // ldns sleeps this many seconds between rounds
  ldns_resolver_set_fallback(res.get(), true);  // TCP when the UDP reply is truncated
  ldns_resolver_set_recursive(res.get(), flags.recursion);
  ldns_resolver_set_random(res.get(), false);
  if (flags.dnssec) {
    ldns_resolver_set_dnssec(res.get(), true);
    ldns_resolver_set_edns_udp_size(res.get(), 4096);
  }

  ldns_pkt* raw = nullptr;
  const std::uint16_t bits = static_cast<std::uint16_t>((flags.recursion ? LDNS_RD : 0) |
                                                        (flags.checkingDisabled ? LDNS_CD : 0));
  errno = 0;
  const ldns_status st =
      ldns_resolver_send(&raw, res.get(), qname.get(), t, LDNS_RR_CLASS_IN, bits);
  const int sendErrno = errno;
  PktPtr pkt(raw);
  if (st != LDNS_STATUS_OK || !pkt) {
    std::string where;
    for (const std::string& s : servers) where += (where.empty() ? "" : ", ") + s;
    return wire::Fail(wire::ErrorKind::kNoAnswer, what + "no answer from " + where + " port " +
                                                      std::to_string(port) + " (" +
                                                      failureText(st, sendErrno) + ")");
  }
  Answer a;
  a.rcode = static_cast<int>(ldns_pkt_get_rcode(pkt.get()));
  a.rcodeText = rcodeName(a.rcode);
  a.authoritative = ldns_pkt_aa(pkt.get());
  a.authenticated = ldns_pkt_ad(pkt.get());
  a.recursionAvailable = ldns_pkt_ra(pkt.get());
  a.answer = records(ldns_pkt_answer(pkt.get()));
  a.authority = records(ldns_pkt_authority(pkt.get()));
  a.additional = records(ldns_pkt_additional(pkt.get()));
  return a;
}

wire::Expected<Transfer> Resolver::TransferAt(std::string_view address, std::uint16_t port,
                                              std::string_view zone, std::size_t keep,
                                              std::size_t maxRecords) const {
  const std::string what = queryPrefix(zone, "AXFR");
  if (const auto why = refusal(false)) return std::unexpected(wire::Wrap(what, *why));
  const std::string zoneText(zone);
  RdfPtr qname(ldns_dname_new_frm_str(zoneText.c_str()));
  if (!qname) return wire::Fail(wire::ErrorKind::kInvalidInput, what + "malformed name");
  const std::string server(address);
  ResolverPtr res(ldns_resolver_new());
  RdfPtr addr(ldns_rdf_new_frm_str(
      server.find(':') != std::string::npos ? LDNS_RDF_TYPE_AAAA : LDNS_RDF_TYPE_A,
      server.c_str()));
  if (!res || !addr || ldns_resolver_push_nameserver(res.get(), addr.get()) != LDNS_STATUS_OK) {
    return wire::Fail(wire::ErrorKind::kInvalidInput, what + "bad server address " + server);
  }
  ldns_resolver_set_port(res.get(), port);
  setTimeout(res.get(), options_.timeout, limits_.get());
  errno = 0;
  const ldns_status st = ldns_axfr_start(res.get(), qname.get(), LDNS_RR_CLASS_IN);
  const int startErrno = errno;
  if (st != LDNS_STATUS_OK) {
    return wire::Fail(wire::ErrorKind::kNoAnswer, what + "no connection to " + server + " port " +
                                                      std::to_string(port) + " (" +
                                                      failureText(st, startErrno) + ")");
  }
  Transfer t;
  std::size_t soas = 0;
  while (t.count < maxRecords && !refusal(false)) {
    ldns_rr* raw = ldns_axfr_next(res.get());
    if (!raw) break;
    ldns_rr_list* one = ldns_rr_list_new();
    ldns_rr_list_push_rr(one, raw);
    std::vector<Record> got = records(one);
    ldns_rr_list_deep_free(one);
    const bool soa = !got.empty() && got[0].type == "SOA";
    soas += soa;
    if (soa && soas == 2) {
      t.complete = true;
      break;
    }
    ++t.count;
    if (t.records.size() < keep) t.records.push_back(std::move(got[0]));
  }
  t.allowed = t.count > 0;
  // A finished transfer leaves no last packet behind.
  if (t.complete) {
    t.rcode = rcodeName(0);
  } else if (const ldns_pkt* last = ldns_axfr_last_pkt(res.get())) {
    t.rcode = rcodeName(static_cast<int>(ldns_pkt_get_rcode(last)));
  } else if (!t.allowed) {
    return wire::Fail(wire::ErrorKind::kNoAnswer,
                      what + "no reply from " + server + " port " + std::to_string(port));
  }
  if (!t.complete) ldns_axfr_abort(res.get());
  return t;
}

}  // namespace service::net::dns
