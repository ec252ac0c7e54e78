#include "arguments.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "client/report_list.h"
#include "protocol/words.h"

namespace cli {

namespace {

struct CommandWord {
  std::string_view word;
  Command command;
  std::size_t minOperands;
  std::size_t maxOperands;
  std::string_view operandsError;
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

constexpr CommandWord kCommands[] = {
    {"health", Command::kHealth, 0, 0, "health takes no operands"},
    {"tools", Command::kTools, 0, 1, "tools takes at most one SEARCH text"},
    {"run", Command::kRun, 2, 2, "run takes a TOOL and one INPUT"},
    {"audit", Command::kAudit, 1, kAny, "audit needs at least one DOMAIN"},
    {"report", Command::kReport, 1, 1, "report takes one report ID"},
    {"reports", Command::kReports, 0, 0, "reports takes no operands"},
};

std::string quoted(std::string_view text) {
  std::string out("\"");
  out.append(text).append("\"");
  return out;
}

// A whole decimal number from `low` to `high`, or nothing.
std::optional<int> number(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

wire::Error usage(std::string message) {
  return wire::Error{std::move(message), wire::ErrorKind::kInvalidInput};
}

// An option as written, with the command it was limited to, checked once
// the command is known.
struct Limited {
  std::string name;
  bool (*appliesTo)(Command);
  std::string_view commands;
};

bool auditOnly(Command c) { return c == Command::kAudit; }
bool reportsOnly(Command c) { return c == Command::kReports; }
bool reportOutput(Command c) { return c == Command::kAudit || c == Command::kReport; }

}  // namespace

wire::Expected<Arguments> ParseArguments(std::span<const std::string> words) {
  Arguments a;
  std::vector<std::string> positional;
  std::vector<Limited> limited;
  bool json = false;
  bool markdown = false;
  bool optionsEnded = false;

  // Help and version win over everything else on the line.
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "-h" || word == "--help") a.help = true;
    if (word == "--version") a.version = true;
  }
  if (a.help || a.version) return a;

  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word == "-" || !word.starts_with("-")) {
      positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word;
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = word.find('='); word.starts_with("--") && eq != std::string::npos) {
      name = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    // The value of an option that takes one: after "=" or the next word.
    const auto value = [&]() -> wire::Expected<std::string> {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= words.size()) return std::unexpected(usage(name + " needs a value"));
      return words[++i];
    };
    const auto flag = [&]() -> wire::Expected<void> {
      if (inlineValue) return std::unexpected(usage(name + " takes no value"));
      return {};
    };

    if (name == "--token") {
      return std::unexpected(
          usage("--token: a token is never taken on the command line, where the process list "
                "shows it; set VELMORA_API_TOKEN or use --token-file FILE (- for standard input)"));
    }

    wire::Expected<void> ok;
    if (name == "--endpoint") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      a.endpoint = std::move(*v);
    } else if (name == "--token-file") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (v->empty()) return std::unexpected(usage("--token-file needs a file name, or -"));
      a.tokenFile = std::move(*v);
    } else if (name == "--json") {
      ok = flag();
      json = true;
    } else if (name == "--markdown") {
      ok = flag();
      markdown = true;
      limited.push_back({name, reportOutput, "audit and report"});
    } else if (name == "-q" || name == "--quiet") {
      ok = flag();
      a.quiet = true;
    } else if (name == "--fail-on") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (*v == protocol::check_status::kWarn) {
        a.failOn = FailOn::kWarn;
      } else if (*v == protocol::check_status::kFail) {
        a.failOn = FailOn::kFail;
      } else {
        return std::unexpected(usage("--fail-on: expected warn or fail, got " + quoted(*v)));
      }
    } else if (name == "--profile") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      const auto& all = protocol::profile::kAll;
      if (std::find(all.begin(), all.end(), *v) == all.end()) {
        return std::unexpected(
            usage("--profile: expected historic, modern or full, got " + quoted(*v)));
      }
      a.profile = std::move(*v);
      limited.push_back({name, auditOnly, "audit"});
    } else if (name == "--parallel") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      const auto n = number(*v, 1, kMaxParallel);
      if (!n) {
        return std::unexpected(usage("--parallel: expected a number from 1 to " +
                                     std::to_string(kMaxParallel) + ", got " + quoted(*v)));
      }
      a.parallel = *n;
      limited.push_back({name, auditOnly, "audit"});
    } else if (name == "--limit") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      const auto n = number(*v, 1, client::kMaxReportListLimit);
      if (!n) {
        return std::unexpected(usage("--limit: expected a number from 1 to " +
                                     std::to_string(client::kMaxReportListLimit) + ", got " +
                                     quoted(*v)));
      }
      a.limit = *n;
      limited.push_back({name, reportsOnly, "reports"});
    } else if (name == "--before") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (v->empty()) return std::unexpected(usage("--before needs a report ID"));
      a.before = std::move(*v);
      limited.push_back({name, reportsOnly, "reports"});
    } else {
      return std::unexpected(usage("unknown option " + name));
    }
    if (!ok) return std::unexpected(ok.error());
  }

  if (positional.empty()) return std::unexpected(usage("no command given"));
  const std::string& word = positional.front();
  const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&word](const CommandWord& c) { return c.word == word; });
  if (found == std::end(kCommands))
    return std::unexpected(usage("unknown command " + quoted(word)));
  a.command = found->command;
  a.operands.assign(positional.begin() + 1, positional.end());
  if (a.operands.size() < found->minOperands || a.operands.size() > found->maxOperands) {
    return std::unexpected(usage(std::string(found->operandsError)));
  }

  for (const Limited& option : limited) {
    if (!option.appliesTo(a.command)) {
      return std::unexpected(usage(option.name + " applies to " + std::string(option.commands) +
                                   " only, not to " + std::string(found->word)));
    }
  }
  if (json && markdown) return std::unexpected(usage("--json and --markdown exclude each other"));
  if (json) a.format = Format::kJson;
  if (markdown) a.format = Format::kMarkdown;
  return a;
}

}  // namespace cli
