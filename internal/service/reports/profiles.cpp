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
  static const CheckList historic =
      pick({"name-length", "label-length", "label-characters", "tld-present"});
  static const CheckList modern = pick({"name-length", "label-length", "label-characters",
                                        "tld-present", "idn-form", "reserved-hyphens"});
  static const CheckList full = LocalChecks();
  if (profile == protocol::profile::kHistoric) return historic;
  if (profile == protocol::profile::kModern) return modern;
  if (profile == protocol::profile::kFull) return full;
  return std::nullopt;
}

}  // namespace service::reports
