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

constexpr std::string_view kId = "robots-txt";
// Crawlers must read at least this much of the file.
constexpr std::size_t kParsedBytes = 500 * 1024;

struct Group {
  std::vector<std::string> agents, allow, disallow;
  std::string crawlDelay;
};

struct Robots {
  std::vector<Group> groups;
  std::vector<std::string> sitemaps, problems, other;
};

Robots parse(std::string_view body) {
  Robots out;
  bool lastWasAgent = false;
  std::size_t lineNo = 0;
  while (!body.empty()) {
    ++lineNo;
    const auto nl = body.find('\n');
    std::string line(body.substr(0, nl));
    body.remove_prefix(nl == std::string_view::npos ? body.size() : nl + 1);
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    line = records::Trim(line);
    if (line.empty()) continue;
    const auto colon = line.find(':');
    const std::string at = "line " + std::to_string(lineNo) + ": ";
    if (colon == std::string::npos) {
      out.problems.push_back(at + "\"" + line + "\" has no colon");
      continue;
    }
    const std::string key = text::AsciiLower(records::Trim(line.substr(0, colon)));
    const std::string value = records::Trim(line.substr(colon + 1));
    if (key == "user-agent") {
      if (!lastWasAgent) out.groups.emplace_back();
      out.groups.back().agents.push_back(value);
      if (value.empty()) out.problems.push_back(at + "an empty user-agent");
      lastWasAgent = true;
      continue;
    }
    lastWasAgent = false;
    if (key == "sitemap") {
      const std::string l = text::AsciiLower(value);
      if (!l.starts_with("http://") && !l.starts_with("https://"))
        out.problems.push_back(at + "the sitemap \"" + value + "\" is not an absolute URL");
      out.sitemaps.push_back(value);
    } else if (key == "allow" || key == "disallow" || key == "crawl-delay") {
      if (out.groups.empty()) {
        out.problems.push_back(at + key + " comes before any user-agent line");
        continue;
      }
      Group& g = out.groups.back();
      if (key == "crawl-delay") {
        g.crawlDelay = value;
      } else if (!value.empty() && value.front() != '/' && value.front() != '*') {
        out.problems.push_back(at + "the path \"" + value + "\" should start with /");
        (key == "allow" ? g.allow : g.disallow).push_back(value);
      } else if (!value.empty()) {
        (key == "allow" ? g.allow : g.disallow).push_back(value);
      }
    } else if (key == "host" || key == "clean-param" || key == "request-rate") {
      out.other.push_back(at + key + " is not part of the standard; most crawlers ignore it");
    } else {
      out.problems.push_back(at + "unknown field \"" + key + "\"");
    }
  }
  return out;
}

}  // namespace

wire::Expected<wire::Map> RobotsTxt(const Env& env, std::string_view input) {
  auto target = ReadWebTarget(input);
  if (!target) return std::unexpected(Prefixed(kId, target.error()));
  const Budget budget(kToolBudget);
  auto options = WebFetchOptions(env, budget);
  options.maxBody = kParsedBytes;
  const std::string url = WithPath(*target, "/robots.txt");
  auto walk = WalkRedirects(env, url, 5, budget, options);
  if (!walk) return FailedAt(kId, "request", walk.error(), budget.Started());
  const long status = walk->last.status;
  wire::Map reply{{"url", Text(url)},
                  {"final_url", Text(walk->hops.back().url)},
                  {"status", Number(static_cast<double>(status))}};
  if (walk->stop || (status >= 500 && status < 600)) {
    reply["found"] = Bool(false);
    reply["verdict"] = Text("unreachable: crawlers must assume that everything is disallowed");
    if (walk->stop) reply["error"] = Text(walk->stop->message);
    return reply;
  }
  if (status >= 400) {
    reply["found"] = Bool(false);
    reply["verdict"] = Text("no robots.txt: crawlers may fetch everything");
    return reply;
  }
  const Robots r = parse(walk->last.body);
  wire::List groups;
  bool allBlocked = false;
  for (const Group& g : r.groups) {
    wire::Map m{{"user_agents", Texts(g.agents)},
                {"allow", Texts(g.allow)},
                {"disallow", Texts(g.disallow)}};
    if (!g.crawlDelay.empty()) m["crawl_delay"] = Text(g.crawlDelay);
    groups.push_back(MapValue(std::move(m)));
    for (const std::string& a : g.agents) {
      if (a == "*") {
        for (const std::string& d : g.disallow) allBlocked = allBlocked || d == "/";
      }
    }
  }
  reply["found"] = Bool(true);
  reply["truncated"] = Bool(walk->last.bodyTruncated);
  reply["groups"] = wire::Value::Of(std::move(groups));
  reply["sitemaps"] = Texts(r.sitemaps);
  reply["problems"] = Texts(r.problems);
  reply["nonstandard"] = Texts(r.other);
  reply["verdict"] =
      Text(Plural(r.groups.size(), "group") + ", " + Plural(r.sitemaps.size(), "sitemap") + ", " +
           Plural(r.problems.size(), "problem") +
           (allBlocked ? "; every other crawler is kept out of the whole site" : ""));
  return reply;
}

}  // namespace service::tools
