#include "service/net/checks/report_checks.h"

#include "service/net/checks/net_checks.h"

namespace service::net::checks {
namespace {

class ReportCheck final : public service::reports::Check {
 public:
  ReportCheck(const NetCheck& check, std::shared_ptr<const Env> env)
      : check_(check), env_(std::move(env)), vantage_(env_->resolver.Describe()) {}

  std::string_view ID() const override { return check_.id; }
  std::string_view Category() const override { return check_.category; }
  std::string_view Title() const override { return check_.title; }
  std::string_view Vantage() const override { return vantage_; }

  service::reports::Outcome Run(const service::reports::DomainName& name,
                                std::stop_token stop) const override {
    Finding f = check_.run(*env_, name.ascii(), stop);
    return {std::move(f.status), std::move(f.explanation), std::move(f.evidence)};
  }

 private:
  const NetCheck& check_;
  std::shared_ptr<const Env> env_;
  std::string vantage_;
};

}  // namespace

service::reports::CheckList ReportChecks(std::shared_ptr<const Env> env, std::string_view profile) {
  service::reports::CheckList out;
  for (const NetCheck* c : ProfileChecks(profile))
    out.push_back(std::make_shared<ReportCheck>(*c, env));
  return out;
}

}  // namespace service::net::checks
