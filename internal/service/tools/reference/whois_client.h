#pragma once

#include <string>
#include <vector>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// One answer of a WHOIS chain.
struct WhoisAnswer {
  std::string server;  // "host:port" as asked
  std::string address;
  std::string text;
  bool truncated = false;
};

// Asks the configured first server about `query` on TCP (port 43 unless
// given) and follows referrals ("refer:", "whois:", "Registrar WHOIS
// Server:", "ReferralServer: whois://...") at most `kMaxWhoisReferrals`
// times, each server resolved, checked and pinned. Fails when the first
// server gives no answer; a later failure ends the chain, with its reason
// in `stop`. Any thread.
inline constexpr int kMaxWhoisReferrals = 3;
struct WhoisChain {
  std::vector<WhoisAnswer> answers;
  std::string stop;
};
wire::Expected<WhoisChain> AskWhois(const Env& env, const std::string& query, const Budget& budget);

// Whether the answer says that the name is not registered ("No match for",
// "NOT FOUND", "No Data Found", "No entries found", "Status: free", ...).
bool SaysNotRegistered(const WhoisAnswer& answer);
// Whether the chain ends in such an answer.
bool NotRegistered(const WhoisChain& chain);

// The fields of the answers that tools report: "registrar", "created",
// "updated", "expires" (texts as written), "status" and "name_servers"
// (lists), and for address blocks "range", "cidr", "network_name",
// "organization", "country", "origin_as". The answer nearest the end of
// the chain wins. An answer that refers on with "refer:" (as IANA's does)
// describes the zone above the name, and an answer before one that says
// the name is not registered describes something else: neither gives the
// name's registration fields (registrar, dates, status, name servers).
wire::Map WhoisFields(const WhoisChain& chain);

}  // namespace service::tools
