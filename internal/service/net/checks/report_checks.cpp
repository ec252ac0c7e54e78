#include "service/net/checks/report_checks.h"

#include <atomic>

#include "service/net/checks/check_fns.h"
#include "service/reports/local_checks.h"

namespace service::net::checks {
namespace {

// The first name check that fails for `name`, or nullptr.
const service::reports::Check* failedNameCheck(const service::reports::DomainName& name) {
  for (const auto& c : service::reports::LocalChecks()) {
    if (c->Run(name, {}).status == kFail) return c.get();
  }
  return nullptr;
}

class ReportCheck final : public service::reports::Check {
 public:
  ReportCheck(const NetCheck& check, std::shared_ptr<const Env> env,
              std::shared_ptr<std::atomic<int>> silent)
      : check_(check),
        env_(std::move(env)),
        silent_(std::move(silent)),
        vantage_(env_->resolver.Describe()) {}

  std::string_view ID() const override { return check_.id; }
  std::string_view Category() const override { return check_.category; }
  std::string_view Title() const override { return check_.title; }
  std::string_view Vantage() const override { return vantage_; }

  Outcome Run(const service::reports::DomainName& name, std::stop_token stop) const override {
    if (stop.stop_requested()) return Stopped();
    // A name that breaks the DNS rules would only cost a query per lookup.
    if (const auto* failed = failedNameCheck(name)) {
      return {kSkip,
              "Not looked up: the name fails the " + std::string(failed->Title()) +
                  " check, so DNS cannot hold it.",
              {{"failed_check", wire::Value::Text(std::string(failed->ID()))}}};
    }
    const Env bounded = Bounded(*env_, stop, silent_);
    return check_.run(bounded, name.ascii(), stop);
  }

 private:
  const NetCheck& check_;
  std::shared_ptr<const Env> env_;
  std::shared_ptr<std::atomic<int>> silent_;
  std::string vantage_;
};

}  // namespace

service::reports::CheckList ReportChecks(std::shared_ptr<const Env> env, std::string_view profile) {
  service::reports::CheckList out;
  auto silent = std::make_shared<std::atomic<int>>(0);
  for (const NetCheck* c : ProfileChecks(profile))
    out.push_back(std::make_shared<ReportCheck>(*c, env, silent));
  return out;
}

std::optional<service::reports::CheckList> AuditChecks(std::shared_ptr<const Env> env,
                                                       std::string_view profile) {
  auto list = service::reports::ProfileChecks(profile);
  if (!list) return std::nullopt;
  for (auto& c : ReportChecks(std::move(env), profile)) list->push_back(std::move(c));
  return list;
}

}  // namespace service::net::checks
