#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// What a failed tool run's error is about, which decides how the service
// answers it (the README's "When a run fails"):
//   kBadInput  400  input the tool cannot read (kInvalidInput);
//   kRefused   403  a target the egress filter refused, or a tool the
//                   service may not run (kRefused);
//   kStopped   503  the service stopped the run (kCancelled);
//   kTarget    200  the target failed: no answer, SERVFAIL, a refused or
//                   timed-out connection, a TLS failure, a broken reply.
//                   That is the diagnosis, answered as a finding.
enum class FailureClass { kBadInput, kRefused, kStopped, kTarget };

FailureClass Classify(const wire::Error& e);

// The HTTP status of a failure of that class.
int HttpStatusOf(FailureClass c);

// The reply of a run whose `step` ("lookup", "connect", "TLS handshake",
// ...) failed on the target: "status" (`status`, fail unless given), "verdict"
// (`verdict`, or one made of the step and the error), "step", "error" (the
// message) and "elapsed_ms" since `start`.
wire::Map FailedStep(std::string_view step, const wire::Error& e,
                     std::chrono::steady_clock::time_point start, std::string_view status = {},
                     std::string verdict = {});

// The answer of a run that failed at `step`: the finding (FailedStep, with
// `id` in front of the error) when the target failed, else the error itself
// (bad input, a refusal, a stop), so that the HTTP layer answers it.
wire::Expected<wire::Map> FailedAt(std::string_view id, std::string_view step, const wire::Error& e,
                                   std::chrono::steady_clock::time_point start);

// The step a run names when it does not say which step failed.
inline constexpr std::string_view kWholeRun = "run";

}  // namespace service::tools
