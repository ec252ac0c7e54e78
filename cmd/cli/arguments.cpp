#include "arguments.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "client/report_list.h"
#include "cmdline/cmdline.h"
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
    {"diff", Command::kDiff, 1, 2, "diff takes two report IDs, or one DOMAIN"},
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

bool auditOnly(Command c) { return c == Command::kAudit; }
bool runOnly(Command c) { return c == Command::kRun; }
bool reportsOnly(Command c) { return c == Command::kReports; }
bool reportOutput(Command c) {
  return c == Command::kAudit || c == Command::kReport || c == Command::kDiff;
}

// What the options have set so far, beside the arguments themselves.
struct Reading {
  Arguments& a;
  bool json = false;
  bool markdown = false;
};

using Handler = wire::Expected<void> (*)(Reading& r, const std::string& value);

// One option: how the command line and --help show it, the commands it
// applies to (all when `appliesTo` is null; `commands` names them), and what
// it sets.
struct Entry {
  cmdline::Option option;
  bool (*appliesTo)(Command);
  std::string_view commands;
  Handler read;
  std::optional<Command> listedUnder{};  // in --help: under this command, else under "Options:"
};

// A whole number option from `low` to `high`.
wire::Expected<int> numberOption(std::string_view name, const std::string& v, int low, int high) {
  const auto n = number(v, low, high);
  if (!n) {
    return std::unexpected(usage(std::string(name) + ": expected a number from " +
                                 std::to_string(low) + " to " + std::to_string(high) + ", got " +
                                 quoted(v)));
  }
  return *n;
}

// The options in the order --help lists them: a data table, one piece.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> kEntries{
      {{"--profile", "", "NAME", "historic, modern or full (default: full)"},
       auditOnly,
       "audit",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         const auto& all = protocol::profile::kAll;
         if (std::find(all.begin(), all.end(), v) == all.end()) {
           return std::unexpected(
               usage("--profile: expected historic, modern or full, got " + quoted(v)));
         }
         r.a.profile = v;
         return {};
       },
       Command::kAudit},
      {{"--parallel", "", "N",
        "audits up to N domains at once (1 to " + std::to_string(kMaxParallel) + "; default 1)"},
       auditOnly,
       "audit",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         auto n = numberOption("--parallel", v, 1, kMaxParallel);
         if (!n) return std::unexpected(n.error());
         r.a.parallel = *n;
         return {};
       },
       Command::kAudit},
      {{"--consent", "", "",
        "consents to a tool whose traffic the target could take\nfor an attack (port-scan, "
        "zone-transfer, open-resolver;\nthe catalog lists them as needs-consent unless the\n"
        "service was started with --allow-intrusive-tools)"},
       runOnly,
       "run",
       [](Reading& r, const std::string&) -> wire::Expected<void> {
         r.a.consent = true;
         return {};
       },
       Command::kRun},
      {{"--limit", "", "N",
        "at most N reports (1 to " + std::to_string(client::kMaxReportListLimit) + "; default 20)"},
       reportsOnly,
       "reports",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         auto n = numberOption("--limit", v, 1, client::kMaxReportListLimit);
         if (!n) return std::unexpected(n.error());
         r.a.limit = *n;
         return {};
       },
       Command::kReports},
      {{"--before", "", "ID", "the reports that follow report ID in that order"},
       reportsOnly,
       "reports",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (v.empty()) return std::unexpected(usage("--before needs a report ID"));
         r.a.before = v;
         return {};
       },
       Command::kReports},
      {{"--short", "", "",
        "a few lines, as dig +short prints them (dns-lookup,\nmx-lookup, txt-lookup, reverse-dns, "
        "caa-lookup,\ntcp-connect; other tools print their whole reply)"},
       runOnly,
       "run",
       [](Reading& r, const std::string&) -> wire::Expected<void> {
         r.a.shortView = true;
         return {};
       },
       Command::kRun},
      {{"--endpoint", "", "URL",
        "the service (default: $VELMORA_API_URL, else $API_URL,\nelse http://127.0.0.1:8081)"},
       nullptr,
       "",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         r.a.endpoint = v;
         return {};
       }},
      {{"--token-file", "", "FILE",
        "reads the bearer token from FILE, or from standard\ninput when FILE is - (default: "
        "$VELMORA_API_TOKEN,\nelse $API_TOKEN). A token is never taken as a\ncommand-line value: "
        "the process list would show it."},
       nullptr,
       "",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (v.empty()) return std::unexpected(usage("--token-file needs a file name, or -"));
         r.a.tokenFile = v;
         return {};
       }},
      {{"--json", "", "", "JSON lines: one object per report, tool run, tool or\nhealth reply"},
       nullptr,
       "",
       [](Reading& r, const std::string&) -> wire::Expected<void> {
         r.json = true;
         return {};
       }},
      {{"--markdown", "", "", "reports as Markdown (audit, report and diff)"},
       reportOutput,
       "audit, report and diff",
       [](Reading& r, const std::string&) -> wire::Expected<void> {
         r.markdown = true;
         return {};
       }},
      {{"--fail-on", "", "warn|fail",
        "the lowest check status that makes the exit status 1\n(default: fail)"},
       nullptr,
       "",
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (v == protocol::check_status::kWarn) {
           r.a.failOn = FailOn::kWarn;
         } else if (v == protocol::check_status::kFail) {
           r.a.failOn = FailOn::kFail;
         } else {
           return std::unexpected(usage("--fail-on: expected warn or fail, got " + quoted(v)));
         }
         return {};
       }},
      {{"--quiet", "-q", "", "no progress on standard error"},
       nullptr,
       "",
       [](Reading& r, const std::string&) -> wire::Expected<void> {
         r.a.quiet = true;
         return {};
       }},
      {{"--help", "-h", "", "this text"}, nullptr, "", nullptr},
      {{"--version", "", "", "the program's version"}, nullptr, "", nullptr},
  };
  return kEntries;
}

}  // namespace

wire::Expected<Arguments> ParseArguments(std::span<const std::string> words) {
  Arguments a;
  // Help and version win over everything else on the line.
  for (const std::string& word : words) {
    if (word == "--") break;
    if (word == "-h" || word == "--help") a.help = true;
    if (word == "--version") a.version = true;
  }
  if (a.help || a.version) return a;

  const cmdline::Group all = AllOptions();
  auto read = cmdline::Read(words, {&all, 1});
  if (!read) {
    return std::unexpected(usage(
        read.error().name + (read.error().missingValue ? " needs a value" : " takes no value")));
  }
  Reading r{a};
  std::vector<std::string> positional;
  std::vector<const Entry*> limited;  // checked once the command is known
  for (const cmdline::Word& w : *read) {
    if (w.name.empty()) {
      positional.push_back(*w.value);
      continue;
    }
    if (w.name == "--token") {
      return std::unexpected(
          usage("--token: a token is never taken on the command line, where the process list "
                "shows it; set VELMORA_API_TOKEN or use --token-file FILE (- for standard input)"));
    }
    if (!w.known) return std::unexpected(usage("unknown option " + w.name));
    for (const Entry& e : entries()) {
      if (e.option.name != w.name || !e.read) continue;
      if (auto ok = e.read(r, w.value.value_or("")); !ok) return std::unexpected(ok.error());
      if (e.appliesTo) limited.push_back(&e);
    }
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

  for (const Entry* e : limited) {
    if (!e->appliesTo(a.command)) {
      return std::unexpected(usage(e->option.name + " applies to " + std::string(e->commands) +
                                   " only, not to " + std::string(found->word)));
    }
  }
  if (r.json && r.markdown) {
    return std::unexpected(usage("--json and --markdown exclude each other"));
  }
  if (r.json) a.format = Format::kJson;
  if (r.markdown) a.format = Format::kMarkdown;
  return a;
}

cmdline::Group AllOptions() {
  cmdline::Group g;
  for (const Entry& e : entries()) g.options.push_back(e.option);
  return g;
}

cmdline::Group OptionsListedUnder(std::optional<Command> command) {
  cmdline::Group g;
  for (const Entry& e : entries()) {
    if (e.listedUnder == command) g.options.push_back(e.option);
  }
  return g;
}

}  // namespace cli
