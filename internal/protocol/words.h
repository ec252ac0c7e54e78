#pragma once

// The words the desktop program and the service both speak. Every comparison
// with one of them is exact and case-sensitive (whole text, byte for byte).

#include <array>
#include <string_view>

namespace protocol {

// A check's outcome (Result::Status). Any other value is shown as skipped.
namespace check_status {
inline constexpr std::string_view kPass = "pass";
inline constexpr std::string_view kWarn = "warn";
inline constexpr std::string_view kFail = "fail";
inline constexpr std::string_view kInfo = "info";
inline constexpr std::string_view kSkip = "skip";
}  // namespace check_status

// A tool's availability (Tool::Availability).
namespace availability {
inline constexpr std::string_view kImplemented = "implemented";
inline constexpr std::string_view kLocalUtility = "local-utility";
inline constexpr std::string_view kPlanned = "planned";
// Runs only with the operator's consent, which the service was not started
// with; the card names the reason and offers no launch.
inline constexpr std::string_view kNeedsConsent = "needs-consent";

// Exactly "implemented" or "local-utility" lets the operator run a tool.
constexpr bool IsLaunchable(std::string_view availability) {
  return availability == kImplemented || availability == kLocalUtility;
}
}  // namespace availability

// A report's state (ReportDetail::Status, ProgressEvent::Status).
namespace report_status {
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kRunning = "running";
inline constexpr std::string_view kCompleted = "completed";
inline constexpr std::string_view kFailed = "failed";
inline constexpr std::string_view kCancelled = "cancelled";

// "completed", "failed" and "cancelled" end a report and its event stream.
constexpr bool IsTerminal(std::string_view status) {
  return status == kCompleted || status == kFailed || status == kCancelled;
}
}  // namespace report_status

// The audit profiles, in the order the audit tab offers them.
namespace profile {
inline constexpr std::string_view kHistoric = "historic";
inline constexpr std::string_view kModern = "modern";
inline constexpr std::string_view kFull = "full";
inline constexpr std::array<std::string_view, 3> kAll{kHistoric, kModern, kFull};
}  // namespace profile

}  // namespace protocol
