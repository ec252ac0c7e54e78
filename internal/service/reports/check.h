#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "service/reports/domain.h"
#include "wire/object.h"

namespace service::reports {

// What one check found: the whole of what a check hands back.
struct Outcome {
  std::string_view status;  // one of the words of protocol::check_status
  std::string explanation;  // one or two sentences for the operator
  wire::Map evidence;       // the data behind the finding
};

// One check of a report. The name checks keep no state between runs, so one
// instance serves every report on every worker; the network checks share a
// little state among the checks of one report and are made per report. A
// check that talks to the network watches `stop` (requested by Cancel and at
// shutdown) and returns early when it is requested.
class Check {
 public:
  virtual ~Check() = default;
  virtual std::string_view ID() const = 0;
  virtual std::string_view Category() const = 0;
  virtual std::string_view Title() const = 0;
  // Where the check looks from: "local" for checks of the name alone.
  virtual std::string_view Vantage() const { return "local"; }
  virtual Outcome Run(const DomainName& name, std::stop_token stop) const = 0;
};

}  // namespace service::reports
