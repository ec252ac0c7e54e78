#include "dns_responder.h"

#include <arpa/inet.h>
#include <ldns/ldns.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "text/ascii_case.h"

namespace testnet {
namespace {

std::string lower(std::string s) {
  if (!s.empty() && s.back() == '.') s.pop_back();
  return text::AsciiLower(s);
}

std::string ownerOf(const ldns_rr* rr) {
  char* s = ldns_rdf2str(ldns_rr_owner(rr));
  std::string out = lower(s ? s : "");
  std::free(s);
  return out;
}

std::string rdfText(const ldns_rdf* rdf) {
  char* s = ldns_rdf2str(rdf);
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

// Whether `name` is `zone` or under it; every name is under the root ("").
// Rotates the records of each run of one owner and type by `by` places, as
// a server that rotates its sets hands them out in turn.
void rotateEachSet(ldns_rr_list* list, std::size_t by) {
  const std::size_t n = ldns_rr_list_rr_count(list);
  const auto sameSet = [&](std::size_t a, std::size_t b) {
    const ldns_rr* x = ldns_rr_list_rr(list, a);
    const ldns_rr* y = ldns_rr_list_rr(list, b);
    return ldns_rr_get_type(x) == ldns_rr_get_type(y) &&
           ldns_dname_compare(ldns_rr_owner(x), ldns_rr_owner(y)) == 0;
  };
  for (std::size_t run = 0; run < n;) {
    std::size_t end = run + 1;
    while (end < n && sameSet(run, end)) ++end;
    std::vector<ldns_rr*> set;
    for (std::size_t i = run; i < end; ++i) set.push_back(ldns_rr_list_rr(list, i));
    for (std::size_t i = 0; i < set.size(); ++i) {
      ldns_rr_list_set_rr(list, set[(i + by) % set.size()], run + i);
    }
    run = end;
  }
}

bool under(const std::string& name, const std::string& zone) {
  return name == zone || zone.empty() || (name.size() > zone.size() && name.ends_with("." + zone));
}

std::string parentOf(const std::string& name) {
  const auto dot = name.find('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

ldns_rr* withOwner(const ldns_rr* rr, const std::string& owner) {
  ldns_rr* c = ldns_rr_clone(rr);
  ldns_rdf_deep_free(ldns_rr_owner(c));
  ldns_rr_set_owner(c, ldns_dname_new_frm_str((owner + ".").c_str()));
  return c;
}

bool readAll(int fd, std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const ssize_t got = recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

struct DnsResponder::Zone {
  std::vector<std::pair<std::string, ldns_rr*>> rrs;
  ~Zone() {
    for (auto& [n, rr] : rrs) ldns_rr_free(rr);
  }

  // Whether `name` or a name below it holds records.
  bool exists(const std::string& name) const {
    for (const auto& [owner, rr] : rrs) {
      if (under(owner, name)) return true;
    }
    return false;
  }
  bool has(const std::string& owner, ldns_rr_type type) const {
    for (const auto& [o, rr] : rrs) {
      if (o == owner && ldns_rr_get_type(rr) == type) return true;
    }
    return false;
  }
  // "*.CE" for the closest existing ancestor CE of a name that does not
  // exist (RFC 4592), when that wildcard holds records; else "".
  std::string wildcardFor(const std::string& name) const {
    if (exists(name)) return "";
    for (std::string ce = parentOf(name); !ce.empty(); ce = parentOf(ce)) {
      if (exists(ce)) return exists("*." + ce) ? "*." + ce : "";
    }
    return "";
  }
  // The apex of the zone holding `name`: the closest name at or above it
  // with an SOA (strictly above for a DS, which lives in the parent).
  std::string apexOf(const std::string& name, bool parentSide) const {
    std::string best;
    bool found = false;
    for (const auto& [owner, rr] : rrs) {
      if (ldns_rr_get_type(rr) != LDNS_RR_TYPE_SOA || !under(name, owner)) continue;
      if (parentSide && owner == name) continue;
      if (!found || owner.size() > best.size()) best = owner;
      found = true;
    }
    return found ? best : std::string("\x01");  // matches no owner
  }
  // The zone an NSEC record belongs to: an apex's own NSEC lists SOA; the
  // parent's NSEC at a delegation does not.
  std::string zoneOfNsec(const std::string& owner, const ldns_rr* nsec) const {
    const bool apex = ldns_nsec_bitmap_covers_type(ldns_nsec_get_bitmap(nsec), LDNS_RR_TYPE_SOA);
    return apex ? owner : apexOf(owner, true);
  }
  // Pushes the RRSIGs at `owner` over `type` made by `signer`.
  void pushSignatures(ldns_pkt* reply, ldns_pkt_section section, const std::string& owner,
                      ldns_rr_type type, const std::string& signer) const {
    for (const auto& [o, rr] : rrs) {
      if (o != owner || ldns_rr_get_type(rr) != LDNS_RR_TYPE_RRSIG) continue;
      if (ldns_rdf2rr_type(ldns_rr_rrsig_typecovered(rr)) != type) continue;
      char* s = ldns_rdf2str(ldns_rr_rrsig_signame(rr));
      const std::string by = lower(s ? s : "");
      std::free(s);
      if (by == signer) ldns_pkt_push_rr(reply, section, ldns_rr_clone(rr));
    }
  }
  // The NSEC records of zone `apex` that match or cover `name` or the
  // wildcard that could have matched it, and all of its NSEC3 records, with
  // their RRSIGs, into the authority section.
  void pushDenial(ldns_pkt* reply, const std::string& apex, const std::string& name) const {
    // The closest encloser is not known within one zone of the flat data, so
    // the wildcard of every name between `name` and the apex is denied.
    std::vector<std::string> denied{name};
    for (std::string a = name; !a.empty() && a != apex; a = parentOf(a))
      denied.push_back("*." + parentOf(a));
    std::vector<ldns_rdf*> dnames;
    for (const std::string& d : denied) dnames.push_back(ldns_dname_new_frm_str((d + ".").c_str()));
    for (const auto& [owner, rr] : rrs) {
      const ldns_rr_type t = ldns_rr_get_type(rr);
      bool wanted = false;
      if (t == LDNS_RR_TYPE_NSEC && zoneOfNsec(owner, rr) == apex) {
        for (std::size_t i = 0; i < denied.size(); ++i) {
          wanted = wanted || owner == denied[i] || ldns_nsec_covers_name(rr, dnames[i]);
        }
      } else if (t == LDNS_RR_TYPE_NSEC3) {
        wanted = apexOf(owner, false) == apex;
      }
      if (!wanted) continue;
      ldns_pkt_push_rr(reply, LDNS_SECTION_AUTHORITY, ldns_rr_clone(rr));
      pushSignatures(reply, LDNS_SECTION_AUTHORITY, owner, t, apex);
    }
    for (ldns_rdf* d : dnames) ldns_rdf_deep_free(d);
  }
};

namespace {

// The records, read; throws on a line ldns cannot read.
void readRecords(const std::vector<std::string>& records,
                 std::vector<std::pair<std::string, ldns_rr*>>& out) {
  for (const std::string& text : records) {
    ldns_rr* rr = nullptr;
    if (ldns_rr_new_frm_str(&rr, text.c_str(), 300, nullptr, nullptr) != LDNS_STATUS_OK) {
      throw std::invalid_argument("bad fixture record: " + text);
    }
    out.emplace_back(ownerOf(rr), rr);
  }
}

}  // namespace

DnsResponder::DnsResponder(const std::vector<std::string>& records, const std::string& address,
                           std::uint16_t port)
    : zone_(new Zone) {
  try {
    readRecords(records, zone_->rrs);
    start(address, port);
  } catch (...) {
    delete zone_;
    throw;
  }
}

void DnsResponder::start(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    throw std::invalid_argument("DnsResponder: not an IPv4 address: " + address);
  }
  udpFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  tcpFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(tcpFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(udpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      bind(tcpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(tcpFd_, 16) != 0 ||
      pipe(wake_) != 0) {
    for (int fd : {udpFd_, tcpFd_}) close(fd);
    throw std::runtime_error("DnsResponder: cannot bind " + address + " port " +
                             std::to_string(port));
  }
  port_ = port;
  thread_ = std::thread([this] { serve(); });
}

DnsResponder::DnsResponder(const std::vector<std::string>& records) : zone_(new Zone) {
  try {
    readRecords(records, zone_->rrs);
  } catch (...) {
    delete zone_;
    throw;
  }
  // One port for both transports: bind UDP first, then TCP to the same port.
  for (int attempt = 0; attempt < 50 && tcpFd_ < 0; ++attempt) {
    udpFd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(udpFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(udpFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    const int t = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(t, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(t, 16) == 0) {
      tcpFd_ = t;
    } else {
      close(t);
      close(udpFd_);
      udpFd_ = -1;
    }
  }
  if (tcpFd_ < 0 || pipe(wake_) != 0) {
    delete zone_;
    throw std::runtime_error("DnsResponder: no port for UDP and TCP");
  }
  thread_ = std::thread([this] { serve(); });
}

DnsResponder::~DnsResponder() {
  const char x = 0;
  (void)!write(wake_[1], &x, 1);
  thread_.join();
  for (int fd : {udpFd_, tcpFd_, wake_[0], wake_[1]}) close(fd);
  delete zone_;
}

void DnsResponder::TruncateOverUdp(const std::string& name) {
  std::lock_guard l(mu_);
  truncate_.insert(lower(name));
}
void DnsResponder::Drop(const std::string& name) {
  std::lock_guard l(mu_);
  drop_.insert(lower(name));
}
void DnsResponder::ServFail(const std::string& name) {
  std::lock_guard l(mu_);
  servfail_.insert(lower(name));
}
void DnsResponder::ServFailZone(const std::string& zone) {
  std::lock_guard l(mu_);
  servfailZones_.insert(lower(zone));
}
void DnsResponder::RotateSets(int by) {
  std::lock_guard l(mu_);
  rotate_ = by;
}
void DnsResponder::Authenticate(const std::string& zone) {
  std::lock_guard l(mu_);
  authenticated_.insert(lower(zone));
}
void DnsResponder::Bogus(const std::string& zone) {
  std::lock_guard l(mu_);
  bogus_.insert(lower(zone));
}
void DnsResponder::AllowTransfer(const std::string& zone) {
  std::lock_guard l(mu_);
  transfers_.insert(lower(zone));
}
void DnsResponder::ServeAsParent() {
  std::lock_guard l(mu_);
  parent_ = true;
}
void DnsResponder::ActAsResolver() {
  std::lock_guard l(mu_);
  resolver_ = true;
}
void DnsResponder::RefuseRecursion() {
  std::lock_guard l(mu_);
  refuseRecursion_ = true;
}

void DnsResponder::serve() {
  while (true) {
    pollfd fds[3] = {{udpFd_, POLLIN, 0}, {tcpFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[2].revents) return;
    if (fds[0].revents & POLLIN) {
      std::uint8_t buf[65535];
      sockaddr_storage from{};
      socklen_t fl = sizeof from;
      const ssize_t n =
          recvfrom(udpFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) {
        ++udp_;
        const auto out = answer(buf, static_cast<std::size_t>(n), false);
        if (!out.empty()) {
          sendto(udpFd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      const int c = accept4(tcpFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        serveTcp(c);
        close(c);
      }
    }
  }
}

void DnsResponder::serveTcp(int fd) {
  timeval tv{1, 0};  // a client that stalls cannot hold the server for long
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  while (true) {
    std::uint8_t len[2];
    if (!readAll(fd, len, 2)) return;
    std::vector<std::uint8_t> q(static_cast<std::size_t>(len[0] << 8 | len[1]));
    if (!readAll(fd, q.data(), q.size())) return;
    ++tcp_;
    const auto out = answer(q.data(), q.size(), true);
    if (out.empty()) return;
    std::vector<std::uint8_t> framed{static_cast<std::uint8_t>(out.size() >> 8),
                                     static_cast<std::uint8_t>(out.size() & 0xff)};
    framed.insert(framed.end(), out.begin(), out.end());
    if (send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(framed.size()))
      return;
  }
}

std::vector<std::uint8_t> DnsResponder::answer(const std::uint8_t* data, std::size_t len,
                                               bool overTcp) {
  ldns_pkt* query = nullptr;
  if (ldns_wire2pkt(&query, data, len) != LDNS_STATUS_OK) return {};
  ldns_rr_list* qs = ldns_pkt_question(query);
  if (!qs || ldns_rr_list_rr_count(qs) != 1) {
    ldns_pkt_free(query);
    return {};
  }
  const ldns_rr* q = ldns_rr_list_rr(qs, 0);
  const std::string qname = ownerOf(q);
  const ldns_rr_type qtype = ldns_rr_get_type(q);
  const bool dnssecOk = ldns_pkt_edns_do(query);
  const std::size_t udpLimit = ldns_pkt_edns(query) ? ldns_pkt_edns_udp_size(query) : 512;

  bool drop, servfail, truncate, ad = false, transfer, resolver, closed, parent;
  int rotate;
  {
    std::lock_guard l(mu_);
    drop = drop_.contains(qname);
    servfail = servfail_.contains(qname);
    for (const std::string& z : servfailZones_) servfail = servfail || under(qname, z);
    truncate = !overTcp && truncate_.contains(qname);
    for (const std::string& z : authenticated_) ad = ad || (dnssecOk && under(qname, z));
    for (const std::string& z : bogus_)
      servfail = servfail || (!ldns_pkt_cd(query) && under(qname, z));
    transfer = overTcp && transfers_.contains(qname);
    resolver = resolver_;
    closed = refuseRecursion_;
    parent = parent_;
    rotate = rotate_;
  }
  if (drop) {
    ldns_pkt_free(query);
    return {};
  }

  ldns_pkt* reply = ldns_pkt_new();
  ldns_pkt_set_id(reply, ldns_pkt_id(query));
  ldns_pkt_set_qr(reply, true);
  ldns_pkt_set_aa(reply, !resolver);
  ldns_pkt_set_rd(reply, ldns_pkt_rd(query));
  ldns_pkt_set_ra(reply, !closed);
  ldns_pkt_push_rr(reply, LDNS_SECTION_QUESTION, ldns_rr_clone(q));
  if (ldns_pkt_edns(query)) {
    ldns_pkt_set_edns_udp_size(reply, 4096);
    ldns_pkt_set_edns_do(reply, dnssecOk);
  }

  // The apex of the zone that holds the name, if the data holds one.
  const std::string zoneApex = zone_->apexOf(qname, false);
  const bool inZone = zone_->has(zoneApex, LDNS_RR_TYPE_SOA);
  const auto isApex = [&](const std::string& name) { return zone_->has(name, LDNS_RR_TYPE_SOA); };
  // The delegation closest to the apex on the way to the name, if any; the
  // DS set of a delegated name is the parent's to answer.
  std::string cut;
  for (const auto& [owner, rr] : zone_->rrs) {
    if (!parent) break;
    if (ldns_rr_get_type(rr) != LDNS_RR_TYPE_NS || !under(qname, owner) || isApex(owner)) continue;
    if (inZone && (owner == zoneApex || !under(owner, zoneApex))) continue;
    if (qtype == LDNS_RR_TYPE_DS && owner == qname) continue;
    if (cut.empty() || owner.size() < cut.size()) cut = owner;
  }

  if (servfail) {
    ldns_pkt_set_rcode(reply, LDNS_RCODE_SERVFAIL);
    ldns_pkt_set_aa(reply, false);
  } else if (qtype == LDNS_RR_TYPE_AXFR) {
    ldns_pkt_set_aa(reply, transfer);
    if (!transfer || !isApex(qname)) {
      ldns_pkt_set_rcode(reply, LDNS_RCODE_REFUSED);
    } else {
      const ldns_rr* soa = nullptr;
      for (const auto& [owner, rr] : zone_->rrs) {
        if (owner == qname && ldns_rr_get_type(rr) == LDNS_RR_TYPE_SOA) soa = rr;
      }
      ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, ldns_rr_clone(soa));
      for (const auto& [owner, rr] : zone_->rrs) {
        if (rr != soa && under(owner, qname)) {
          ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, ldns_rr_clone(rr));
        }
      }
      ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, ldns_rr_clone(soa));
    }
  } else if (closed && !inZone) {
    ldns_pkt_set_rcode(reply, LDNS_RCODE_REFUSED);
    ldns_pkt_set_aa(reply, false);
  } else if (!cut.empty()) {
    ldns_pkt_set_aa(reply, false);
    for (const auto& [owner, rr] : zone_->rrs) {
      if (owner != cut || ldns_rr_get_type(rr) != LDNS_RR_TYPE_NS) continue;
      ldns_pkt_push_rr(reply, LDNS_SECTION_AUTHORITY, ldns_rr_clone(rr));
      const std::string host = lower(rdfText(ldns_rr_rdf(rr, 0)));
      for (const auto& [glueOwner, glue] : zone_->rrs) {
        const ldns_rr_type t = ldns_rr_get_type(glue);
        if (glueOwner == host && (t == LDNS_RR_TYPE_A || t == LDNS_RR_TYPE_AAAA)) {
          ldns_pkt_push_rr(reply, LDNS_SECTION_ADDITIONAL, ldns_rr_clone(glue));
        }
      }
    }
  } else {
    std::string name = qname;
    bool found = false;
    bool synthesized = false;
    for (int hops = 0; hops < 8 && !found; ++hops) {
      std::string cname;
      // A name that does not exist may be answered by a wildcard, in its name.
      const std::string wildcard = zone_->wildcardFor(name);
      const std::string source = wildcard.empty() ? name : wildcard;
      synthesized = synthesized || !wildcard.empty();
      for (const auto& [owner, rr] : zone_->rrs) {
        if (owner != source) continue;
        const ldns_rr_type t = ldns_rr_get_type(rr);
        if (t == qtype || qtype == LDNS_RR_TYPE_ANY) {
          if (t != LDNS_RR_TYPE_RRSIG || dnssecOk || qtype == LDNS_RR_TYPE_RRSIG) {
            ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, withOwner(rr, name));
          }
          found = true;
        } else if (t == LDNS_RR_TYPE_CNAME) {
          ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, withOwner(rr, name));
          cname = lower(rdfText(ldns_rr_rdf(rr, 0)));
        }
      }
      // With DO, the RRSIGs over what was answered for this name.
      for (const auto& [owner, rr] : zone_->rrs) {
        if (!dnssecOk || owner != source || ldns_rr_get_type(rr) != LDNS_RR_TYPE_RRSIG) continue;
        const ldns_rr_type covered = ldns_rdf2rr_type(ldns_rr_rrsig_typecovered(rr));
        if ((found && covered == qtype) || (!cname.empty() && covered == LDNS_RR_TYPE_CNAME)) {
          ldns_pkt_push_rr(reply, LDNS_SECTION_ANSWER, withOwner(rr, name));
        }
      }
      if (found || cname.empty()) break;
      name = cname;
    }
    if (found && synthesized && dnssecOk) {
      // The proof that no closer name matched (RFC 4035 3.1.3.3).
      zone_->pushDenial(reply, zone_->apexOf(qname, false), qname);
    }
    if (!found && ldns_rr_list_rr_count(ldns_pkt_answer(reply)) == 0) {
      if (!zone_->exists(qname) && zone_->wildcardFor(qname).empty()) {
        ldns_pkt_set_rcode(reply, LDNS_RCODE_NXDOMAIN);
      }
      // The SOA of the closest enclosing zone, for negative caching.
      const std::string apex = zone_->apexOf(qname, qtype == LDNS_RR_TYPE_DS);
      for (const auto& [owner, rr] : zone_->rrs) {
        if (owner == apex && ldns_rr_get_type(rr) == LDNS_RR_TYPE_SOA) {
          ldns_pkt_push_rr(reply, LDNS_SECTION_AUTHORITY, ldns_rr_clone(rr));
        }
      }
      if (dnssecOk && zone_->has(apex, LDNS_RR_TYPE_SOA)) {
        zone_->pushSignatures(reply, LDNS_SECTION_AUTHORITY, apex, LDNS_RR_TYPE_SOA, apex);
        zone_->pushDenial(reply, apex, qname);
      }
    }
    ldns_pkt_set_ad(reply, ad);
  }

  if (rotate > 0) {
    for (ldns_rr_list* section : {ldns_pkt_answer(reply), ldns_pkt_authority(reply)}) {
      rotateEachSet(section, static_cast<std::size_t>(rotate));
    }
  }

  std::uint8_t* wire = nullptr;
  std::size_t size = 0;
  ldns_pkt2wire(&wire, reply, &size);
  if (!overTcp && (truncate || size > udpLimit)) {
    // Header and question only, with TC set: the client asks again over TCP.
    free(wire);
    ldns_pkt* tc = ldns_pkt_new();
    ldns_pkt_set_id(tc, ldns_pkt_id(query));
    ldns_pkt_set_qr(tc, true);
    ldns_pkt_set_aa(tc, true);
    ldns_pkt_set_tc(tc, true);
    ldns_pkt_set_rd(tc, ldns_pkt_rd(query));
    ldns_pkt_push_rr(tc, LDNS_SECTION_QUESTION, ldns_rr_clone(q));
    ldns_pkt2wire(&wire, tc, &size);
    ldns_pkt_free(tc);
  }
  std::vector<std::uint8_t> out(wire, wire + size);
  free(wire);
  ldns_pkt_free(reply);
  ldns_pkt_free(query);
  return out;
}

}  // namespace testnet
