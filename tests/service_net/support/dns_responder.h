#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testnet {

// An authoritative DNS server for tests on 127.0.0.1, UDP and TCP on one
// ephemeral port, serving the records it is given (presentation form with
// absolute names: "good.test. 300 IN A 192.0.2.1"). It answers exact
// matches and "*.name" wildcards, follows CNAMEs inside its data, gives
// NODATA with the zone's SOA for a name that exists without the type and
// NXDOMAIN otherwise; a DS query is answered from the parent's side. With
// DO set, answers carry the RRSIGs of their owners and negative answers the
// NSEC records (all NSEC3 records) of their zone that deny the name. Replies
// too large for UDP (512 bytes, or the EDNS size) come truncated.
class DnsResponder {
 public:
  explicit DnsResponder(const std::vector<std::string>& records);
  // The same on exactly `address` (a 127.x.y.z address) and `port`, for a
  // tree of zones whose servers must share one port; throws when that
  // address and port cannot be bound.
  DnsResponder(const std::vector<std::string>& records, const std::string& address,
               std::uint16_t port);
  ~DnsResponder();
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  std::uint16_t port() const { return port_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

  // Faults, by query name (lower case, no final dot).
  void TruncateOverUdp(const std::string& name);  // TC set on every UDP answer
  void Drop(const std::string& name);             // never answers
  void ServFail(const std::string& name);
  // SERVFAIL for every name at or under `zone`, CD or not: a zone whose
  // servers are all broken, as a resolver reports it.
  void ServFailZone(const std::string& zone);
  // Hands out the records of every set rotated by `by` places (0: in the
  // data's order), as servers that rotate their sets do from one reply to
  // the next.
  void RotateSets(int by);
  // Sets AD on answers for names at or under `zone` when the query had DO.
  void Authenticate(const std::string& zone);
  // Answers SERVFAIL for names at or under `zone` unless the query has CD
  // set, as a validating resolver does for data that does not validate.
  void Bogus(const std::string& zone);
  // Sends the zone whose apex is `zone` to AXFR over TCP; every other
  // transfer (and any AXFR over UDP) is REFUSED.
  void AllowTransfer(const std::string& zone);
  // Serves as a parent zone's server does: an NS set at a name without an
  // SOA of its own is a delegation, and names at or under it get a referral
  // (the NS set, and the addresses of its hosts that the data holds as glue)
  // instead of the answer.
  void ServeAsParent();
  // Answers as a recursive resolver does: without AA. An open resolver.
  void ActAsResolver();
  // Offers no recursion (RA clear) and REFUSES names outside its zones, as
  // an authoritative server that is closed to recursion does.
  void RefuseRecursion();

  int udpQueries() const { return udp_.load(); }
  int tcpQueries() const { return tcp_.load(); }

 private:
  struct Zone;
  std::vector<std::uint8_t> answer(const std::uint8_t* q, std::size_t len, bool overTcp);
  void start(const std::string& address, std::uint16_t port);
  void serve();
  void serveTcp(int fd);

  Zone* zone_;
  int udpFd_ = -1, tcpFd_ = -1, wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::mutex mu_;
  std::set<std::string> truncate_, drop_, servfail_, servfailZones_, authenticated_, bogus_,
      transfers_;
  bool resolver_ = false, refuseRecursion_ = false, parent_ = false;
  int rotate_ = 0;
  std::atomic<int> udp_{0}, tcp_{0};
  std::thread thread_;
};

}  // namespace testnet
