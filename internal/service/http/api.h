#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service/config.h"
#include "service/net/env.h"
#include "service/reports/report.h"
#include "service/reports/runner.h"
#include "service/reports/store.h"

namespace service::http {

// A complete reply: status and JSON body.
struct Reply {
  int status = 200;
  std::string body;
};

// {"error": message} with the given status.
Reply ErrorReply(int status, std::string_view message);

// The request handlers of /api/v1, free of any HTTP library: each takes what
// the request carried and returns the reply. Thread-safe.
class Api {
 public:
  // `env` serves the network tools and checks; without one, reports hold
  // the name checks alone and the network tools answer 501.
  Api(reports::Store& store, reports::Runner& runner, std::shared_ptr<const net::Env> env);

  Reply Health() const;
  Reply Tools() const;
  // 404 for an unknown tool, 501 for one not available yet, 403 when a
  // network tool's target is refused by the egress filter, 400 for a body or
  // input it cannot use or a lookup that got no answer. Network tools block
  // on the network.
  Reply RunTool(std::string_view toolID, std::string_view body) const;
  // 202 with the queued report (the profile's name checks, then its network
  // checks); 400 for a bad domain or profile; 503 when the store is full of
  // unfinished reports.
  Reply CreateReport(std::string_view body);
  Reply GetReport(std::string_view id) const;
  Reply CancelReport(std::string_view id);
  // The report to stream, or nullptr (the caller answers 404).
  std::shared_ptr<reports::Report> FindReport(std::string_view id) const;

 private:
  reports::Store& store_;
  reports::Runner& runner_;
  const std::shared_ptr<const net::Env> env_;
  const std::string health_;  // both never change, so they are written once
  const std::string tools_;
};

}  // namespace service::http
