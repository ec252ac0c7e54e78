#include "service/reports/run_check.h"

#include <chrono>
#include <exception>
#include <utility>

#include "service/reports/remedy.h"
#include "wire/time.h"
#include "wire/writer.h"

namespace service::reports {
namespace {

constexpr std::string_view kProvenance = "velmora-service";

}  // namespace

wire::Expected<engine::types::Result> RunCheck(const Check& check, const DomainName& name,
                                               std::stop_token stop) {
  const auto started = std::chrono::steady_clock::now();
  const wire::Time observed = wire::Time::NowUTC();
  Outcome outcome;
  try {
    outcome = check.Run(name, std::move(stop));
  } catch (const std::exception& e) {
    return wire::Fail(e.what());
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  AddRemedy(check.ID(), name.ascii(), outcome);
  engine::types::Result result;
  result.ID = std::string(check.ID());
  result.Category = std::string(check.Category());
  result.Status = std::string(outcome.status);
  result.Explanation = std::move(outcome.explanation);
  result.Evidence.bytes = wire::WriteObject(wire::Object::Of(std::move(outcome.evidence)));
  result.Vantage = std::string(check.Vantage());
  result.DurationMs = static_cast<std::int32_t>(elapsed.count());
  result.ObservedAt = observed;
  result.Provenance = std::string(kProvenance);
  return result;
}

}  // namespace service::reports
