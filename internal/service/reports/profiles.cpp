#include "service/reports/profiles.h"

#include <algorithm>
#include <array>

#include "protocol/words.h"
#include "service/reports/local_checks.h"

namespace service::reports {
namespace {

CheckList pick(std::initializer_list<std::string_view> ids) {
  const auto all = LocalChecks();
  CheckList out;
  for (std::string_view id : ids) {
    for (const auto& c : all) {
      if (c->ID() == id) out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<CheckList> ProfileChecks(std::string_view profile) {
  static const CheckList kHistoricChecks =
      pick({"name-length", "label-length", "label-characters", "tld-present"});
  static const CheckList kModernChecks = pick({"name-length", "label-length", "label-characters",
                                               "tld-present", "idn-form", "reserved-hyphens"});
  static const CheckList kFullChecks = LocalChecks();
  if (profile == protocol::profile::kHistoric) return kHistoricChecks;
  if (profile == protocol::profile::kModern) return kModernChecks;
  if (profile == protocol::profile::kFull) return kFullChecks;
  return std::nullopt;
}

}  // namespace service::reports
