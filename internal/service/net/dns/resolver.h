#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "wire/error.h"

namespace service::net::dns {

// One resource record of an answer. `data` holds each rdata field: character
// strings (TXT, the CAA value) as their raw bytes, names without the final
// dot, everything else in presentation form.
struct Record {
  std::string name;  // owner, lower case, no final dot
  std::string type;  // "A", "TXT", "CAA", ...
  std::uint32_t ttl = 0;
  std::vector<std::string> data;
  std::string presentation;  // the whole record in zone-file form, for DNSSEC checks

  // The rdata fields joined by single spaces; TXT strings concatenated as
  // RFC 7208 3.3 reads them.
  std::string Text() const;
};

// A structured DNS reply.
struct Answer {
  int rcode = 0;
  std::string rcodeText;  // "NOERROR", "NXDOMAIN", "SERVFAIL", ...
  bool authoritative = false;
  bool authenticated = false;       // AD: the resolver validated the answer
  bool recursionAvailable = false;  // RA: the server offers recursion to the asker
  std::vector<Record> answer;
  std::vector<Record> authority;
  std::vector<Record> additional;  // glue addresses of a referral, among others

  // Records of the answer section with this type, in received order.
  std::vector<Record> OfType(std::string_view type) const;
  bool Ok() const { return rcode == 0; }
  bool NxDomain() const { return rcode == 3; }
};

struct ResolverOptions {
  // "HOST:PORT" or "[V6]:PORT" with HOST an IP address; a bare address means
  // port 53; empty: the system's resolvers from /etc/resolv.conf.
  std::string server;
  std::chrono::milliseconds timeout{2500};  // per try
  int tries = 2;
};

struct QueryFlags {
  bool dnssec = false;  // set the DO bit and ask for 4096-byte UDP replies
  // CD: a validating resolver hands over the data even when it does not
  // validate, so the caller can say why.
  bool checkingDisabled = false;
  // RD; cleared to ask a server for its own data only, as an iterative
  // resolver asks the servers of each zone on the way down.
  bool recursion = true;
};

// What a zone transfer (AXFR) gave.
struct Transfer {
  bool allowed = false;         // the server sent the zone
  std::string rcode;            // of the first reply: "NOERROR", "REFUSED", "NOTAUTH", ...
  std::size_t count = 0;        // records received, the closing SOA not counted
  std::vector<Record> records;  // the first `keep` records, in received order
  bool complete = false;        // the closing SOA arrived before any bound ended the transfer
};

// Bounds on the queries of one check or tool run, so that a resolver that
// does not answer cannot hold it for long. Copies share `silent`.
struct QueryLimits {
  std::stop_token stop{};  // once requested, queries fail without being sent
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // Queries to the configured resolver left unanswered in a row; shared by
  // every check of one report. Once it reaches `silentLimit`, Query fails
  // without sending. QueryAt neither counts nor obeys it: a name server that
  // does not answer is a finding, not a sign the resolver is down.
  std::shared_ptr<std::atomic<int>> silent{};
  int silentLimit = 2;
};

// A stub resolver on ldns. Immutable after New; every query builds its own
// ldns resolver, so any number of threads may query at once. UDP first, TCP
// when the reply is truncated.
class Resolver {
 public:
  // Fails when the server text is not an address with an optional port, or
  // when no system resolver is configured.
  static wire::Expected<Resolver> New(const ResolverOptions& options);

  // Sends one query for `name` and `type` ("MX", "TXT", ...) with recursion
  // desired. Fails on an unknown type or a malformed name (kInvalidInput),
  // or when no server answered within the tries (kNoAnswer); an answer with
  // any rcode is a success.
  wire::Expected<Answer> Query(std::string_view name, std::string_view type,
                               QueryFlags flags = {}) const;

  // The same query sent to one given address and port (an authoritative
  // server), with this resolver's time-outs.
  wire::Expected<Answer> QueryAt(std::string_view address, std::uint16_t port,
                                 std::string_view name, std::string_view type,
                                 QueryFlags flags = {}) const;

  // Asks `address` and `port` to transfer `zone` (AXFR over TCP), with this
  // resolver's time-out per read; keeps the first `keep` records and stops
  // reading after `maxRecords` or at this resolver's deadline. A refusal is
  // a success with `allowed` false; fails when no connection or no reply
  // came (kNoAnswer), or on a malformed zone name (kInvalidInput). Any thread.
  wire::Expected<Transfer> TransferAt(std::string_view address, std::uint16_t port,
                                      std::string_view zone, std::size_t keep,
                                      std::size_t maxRecords) const;

  // Where queries go, for a Result's vantage: "dns 127.0.0.1:5353" or
  // "dns 192.0.2.53, 192.0.2.54".
  std::string Describe() const;

  std::uint16_t Port() const { return port_; }

  // A copy of this resolver whose queries keep to `limits` (a failed query
  // says which bound stopped it). Any thread.
  Resolver Limited(QueryLimits limits) const;
  // The stop of its bounds (none without bounds): other transfers of the
  // same run end on it too.
  std::stop_token stopToken() const { return limits_ ? limits_->stop : std::stop_token{}; }

 private:
  wire::Expected<Answer> send(const std::vector<std::string>& servers, std::uint16_t port,
                              std::string_view name, std::string_view type, QueryFlags flags) const;
  // Why a query may not be sent now (stopped: kCancelled; out of time:
  // kDeadline; the resolver fell silent: kNoAnswer), or nullopt.
  std::optional<wire::Error> refusal(bool toResolver) const;

  std::vector<std::string> servers_;
  std::uint16_t port_ = 53;
  ResolverOptions options_;
  std::shared_ptr<const QueryLimits> limits_;  // null: no bounds
};

// Records in zone-file form, one a line, with absolute names
// ("good.test. 300 IN A 192.0.2.1"); blank lines and ';' comments are
// skipped. They come out as a Resolver answer would hold them. Fails on a
// line ldns cannot read, naming it (kInvalidInput). Any thread.
wire::Expected<std::vector<Record>> ParseRecords(std::string_view text);

// Splits "HOST:PORT", "[V6]:PORT" or a bare address; the host must be an IP
// address. Fails with a message naming the text.
wire::Expected<std::pair<std::string, std::uint16_t>> ParseServer(std::string_view text);

}  // namespace service::net::dns
