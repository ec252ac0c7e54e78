#include "protocol/words.h"
#include "service/net/egress/policy.h"
#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/net_names.h"
#include "service/tools/targets.h"
#include "service/tools/web/redirect_walk.h"
#include "service/tools/web/web_tools.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

constexpr std::size_t kMaxRedirects = 20;

bool secure(const std::string& url) { return text::AsciiLower(url).starts_with("https://"); }

}  // namespace

wire::Expected<wire::Map> HttpRedirects(const Env& env, std::string_view input) {
  constexpr std::string_view kId = "http-redirects";
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  auto walk = WalkRedirects(env, target->url, kMaxRedirects, budget, WebFetchOptions(env, budget));
  if (!walk) return FailedAt(kId, "request", walk.error(), budget.Started());

  wire::List hops;
  bool mixed = false;
  std::size_t downgradeAt = 0;
  for (std::size_t i = 0; i < walk->hops.size(); ++i) {
    const WalkHop& h = walk->hops[i];
    wire::Map m{{"hop", Number(static_cast<double>(i + 1))},
                {"url", Text(h.url)},
                {"status", Number(static_cast<double>(h.status))},
                {"status_line", Text(h.statusLine)},
                {"address", Text(h.address)},
                {"time_ms", Number(h.millis)},
                {"tls", Bool(secure(h.url))}};
    if (!h.location.empty()) m["location"] = Text(h.location);
    hops.push_back(MapValue(std::move(m)));
    if (i > 0 && secure(h.url) != secure(walk->hops[i - 1].url)) mixed = true;
    if (i > 0 && !secure(h.url) && secure(walk->hops[i - 1].url) && downgradeAt == 0)
      downgradeAt = i + 1;
  }
  const WalkHop& last = walk->hops.back();
  // Every hop that sent the walk on is a redirect; the last one too when it
  // closes a loop or passes the limit.
  std::size_t redirects = 0;
  for (const WalkHop& h : walk->hops) redirects += !h.next.empty();
  std::string verdict;
  if (walk->loop) {
    verdict = "redirect loop of " + std::to_string(redirects) + " redirects: " + last.url +
              " leads back to " + last.next;
  } else if (walk->tooMany) {
    verdict = "more than " + std::to_string(kMaxRedirects) + " redirects";
  } else if (walk->stop) {
    verdict =
        "stopped after " + std::to_string(walk->hops.size()) + " requests: " + walk->stop->message;
  } else if (redirects == 0) {
    verdict = "no redirect: " + std::to_string(last.status);
  } else {
    verdict = std::to_string(redirects) + (redirects == 1 ? " redirect" : " redirects") + " to " +
              last.url + " (" + std::to_string(last.status) + ")";
  }
  if (downgradeAt) verdict += "; hop " + std::to_string(downgradeAt) + " leaves HTTPS for HTTP";
  wire::Map reply{
      {"url", Text(target->url)},
      {"verdict", Text(verdict)},
      {"status", Text(walk->loop || walk->tooMany      ? protocol::check_status::kFail
                      : walk->stop || downgradeAt != 0 ? protocol::check_status::kWarn
                                                       : protocol::check_status::kPass)},
      {"final_url", Text(last.url)},
      {"final_status", Number(static_cast<double>(last.status))},
      {"redirects", Number(static_cast<double>(redirects))},
      {"hops", wire::Value::Of(std::move(hops))},
      {"loop", Bool(walk->loop)},
      {"too_many", Bool(walk->tooMany)},
      {"mixed_schemes", Bool(mixed)},
      {"downgrade", Bool(downgradeAt != 0)},
      {"max_redirects", Number(static_cast<double>(kMaxRedirects))}};
  if (walk->stop) {
    reply["stopped"] = Text(walk->stop->message);
    reply["stopped_by_filter"] = Bool(egress::IsRefusal(*walk->stop));
  }
  return reply;
}

}  // namespace service::tools
