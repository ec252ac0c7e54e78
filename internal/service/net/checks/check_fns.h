#pragma once

#include "service/net/checks/net_checks.h"

// The checks' functions, gathered in one table by registry.cpp.
namespace service::net::checks {

Finding CheckNs(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckSoa(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckMx(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckSpfRecord(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckMxReverseDns(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckDmarcPolicy(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckMtaSts(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckTlsRpt(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckDnssec(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckCaa(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckIpv6(const Env& env, std::string_view domain, std::stop_token stop);
Finding CheckBimi(const Env& env, std::string_view domain, std::stop_token stop);

// A finding for a lookup that got no answer.
inline Finding NoAnswer(std::string_view status, std::string_view what, const wire::Error& e) {
  return Finding{std::string(status),
                 std::string(what) + " could not be looked up: " + e.message,
                 {{"error", wire::Value::Text(e.message)}}};
}

inline Finding Stopped() {
  return Finding{"skip", "The audit was stopped before this check ran.", {}};
}

}  // namespace service::net::checks
