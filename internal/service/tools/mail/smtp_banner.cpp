#include "protocol/words.h"
#include "service/net/reply.h"
#include "service/tools/dns/common.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/mail/smtp_targets.h"
#include "service/tools/net_names.h"

namespace service::tools {
namespace {

constexpr std::string_view kId = "smtp-banner";
namespace status = protocol::check_status;

}  // namespace

wire::Expected<wire::Map> SmtpBanner(const Env& env, std::string_view input) {
  auto run = RunSmtp(kId, env, input, false);
  if (!run) return std::unexpected(run.error());
  wire::Map reply{{"hosts", SmtpHostsJson(*run)}};
  if (!run->domain.empty()) reply["domain"] = Text(run->domain);
  if (run->nullMx) {
    reply["status"] = Text(status::kInfo);
    reply["verdict"] = Text(run->domain +
                            " publishes a null MX: it accepts no mail, so there is no "
                            "mail server to greet.");
    return reply;
  }
  if (run->implicitMx) reply["implicit_mx"] = Bool(true);
  const SmtpProbe* first = nullptr;
  std::size_t greeting = 0;
  std::string firstProblem;
  for (const SmtpRun::Host& h : run->hosts) {
    const bool ok = h.probe && h.probe->ehlo && h.probe->error.empty();
    if (ok) {
      ++greeting;
      if (!first) first = &*h.probe;
    } else if (firstProblem.empty()) {
      firstProblem = h.name + ": " + (h.probe ? h.probe->error : h.error);
    }
  }
  if (!first) {
    reply["status"] = Text(status::kFail);
    reply["verdict"] = Text("No mail server greeted: " + firstProblem + ".");
    return reply;
  }
  const std::string banner = first->banner->lines.empty() ? "" : first->banner->lines[0];
  std::string verdict = first->host + " greets \"" + std::to_string(first->banner->code) + " " +
                        banner + "\" and offers " + Plural(first->extensions.size(), "extension") +
                        (first->starttlsOffered ? ", STARTTLS among them" : ", but not STARTTLS");
  if (greeting < run->hosts.size()) {
    verdict += "; " + std::to_string(run->hosts.size() - greeting) + " of " +
               Plural(run->hosts.size(), "host") + " did not (" + firstProblem + ")";
  }
  reply["status"] =
      Text(greeting < run->hosts.size() || !first->starttlsOffered ? status::kWarn : status::kPass);
  reply["verdict"] = Text(verdict + ".");
  return reply;
}

}  // namespace service::tools
