#include "service/tools/failure.h"

#include "protocol/words.h"
#include "service/net/egress/policy.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"

namespace service::tools {

FailureClass Classify(const wire::Error& e) {
  if (e.kind == wire::ErrorKind::kInvalidInput) return FailureClass::kBadInput;
  if (egress::IsRefusal(e)) return FailureClass::kRefused;
  if (e.kind == wire::ErrorKind::kCancelled) return FailureClass::kStopped;
  return FailureClass::kTarget;
}

int HttpStatusOf(FailureClass c) {
  switch (c) {
    case FailureClass::kBadInput:
      return 400;
    case FailureClass::kRefused:
      return 403;
    case FailureClass::kStopped:
      return 503;
    case FailureClass::kTarget:
      break;
  }
  return 200;
}

wire::Map FailedStep(std::string_view step, const wire::Error& e,
                     std::chrono::steady_clock::time_point start, std::string_view status,
                     std::string verdict) {
  if (verdict.empty()) verdict = "The " + std::string(step) + " step failed: " + e.message;
  wire::Map m;
  m["status"] = Text(status.empty() ? protocol::check_status::kFail : status);
  m["verdict"] = Text(std::move(verdict));
  m["step"] = Text(step);
  m["error"] = Text(e.message);
  m["elapsed_ms"] = Number(MillisSince(start));
  return m;
}

wire::Expected<wire::Map> FailedAt(std::string_view id, std::string_view step, const wire::Error& e,
                                   std::chrono::steady_clock::time_point start) {
  const wire::Error named = Prefixed(id, e);
  if (Classify(e) != FailureClass::kTarget) return std::unexpected(named);
  return FailedStep(step, named, start);
}

}  // namespace service::tools
