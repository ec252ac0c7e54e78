#pragma once

#include "protocol/words.h"
#include "service/net/checks/net_checks.h"

// The checks' functions, gathered in one table by registry.cpp.
namespace service::net::checks {

using protocol::check_status::kFail;
using protocol::check_status::kInfo;
using protocol::check_status::kPass;
using protocol::check_status::kSkip;
using protocol::check_status::kWarn;
using service::reports::Outcome;

Outcome CheckNs(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckSoa(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckMx(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckSpfRecord(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckMxReverseDns(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckDmarcPolicy(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckMtaSts(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckTlsRpt(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckDnssec(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckCaa(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckIpv6(const Env& env, std::string_view domain, std::stop_token stop);
Outcome CheckBimi(const Env& env, std::string_view domain, std::stop_token stop);

// The outcome of a check whose lookup got no answer.
inline Outcome NoAnswer(std::string_view status, std::string_view what, const wire::Error& e) {
  return Outcome{status,
                 std::string(what) + " could not be looked up: " + e.message,
                 {{"error", wire::Value::Text(e.message)}}};
}

// The outcome of a check asked to stop before it could finish looking.
inline Outcome Stopped() {
  return Outcome{kSkip, "The audit was stopped before this check ran.", {}};
}

}  // namespace service::net::checks
