#include "help.h"

#include "arguments.h"

namespace cli {
namespace {

constexpr std::string_view kIntro = R"(Usage: velmora [OPTIONS] COMMAND [ARGUMENTS]

Audits domains and runs diagnostic tools on a Velmora service, for scripts,
CI pipelines and the shell.

)";

// Each command as --help shows it, its own options below it.
struct CommandHelp {
  std::string_view lines;
  std::optional<Command> command;
};

constexpr CommandHelp kCommands[] = {
    {"  health                 the service's name, version and database\n", std::nullopt},
    {"  tools [SEARCH]         the tool catalog (ID, availability, category, name),\n"
     "                         only the tools whose ID, name, category or purpose\n"
     "                         holds SEARCH (any letter case); exit status 1 when\n"
     "                         none does\n",
     std::nullopt},
    {"  run TOOL INPUT         runs one tool with INPUT and prints its reply\n", Command::kRun},
    {"  audit DOMAIN...        audits each domain: queues a report, follows its\n"
     "                         progress, prints its findings\n",
     Command::kAudit},
    {"  report ID              prints one report\n", std::nullopt},
    {"  reports                the service's recent reports, newest first\n", Command::kReports},
    {"  diff ID1 ID2           what changed from report ID1 to report ID2: checks\n"
     "                         that got worse or better, are new or gone, or whose\n"
     "                         explanation or evidence changed (IDs, times and\n"
     "                         durations do not count); exit status 1 when a check\n"
     "                         got worse\n"
     "  diff DOMAIN            the same for the last two reports of DOMAIN\n",
     std::nullopt},
};

constexpr std::string_view kOutro = R"(
A refused request is named with the service's reason after its status. When
the service stops answering during an audit, the checks that had arrived are
printed before the error.

Output: tables by default; colour and status badges only when standard output
is a terminal and NO_COLOR is unset. Progress goes to standard error: a live
line on a terminal, plain lines otherwise. Ctrl+C (or SIGTERM) during an audit
cancels the report on the service and prints what arrived; a second one exits
at once.

Exit status:
  0    every check passed or was informational; the command succeeded
  1    a check failed (or warned, with --fail-on warn); diff: a check got
       worse; tools: no tool matched
  2    usage error
  3    connection or service error, a report that did not complete, or output
       that could not be written
  130  interrupted by Ctrl+C or SIGTERM
)";

}  // namespace

std::string HelpText() {
  std::string out(kIntro);
  out += "Commands:\n";
  for (const CommandHelp& c : kCommands) {
    out += c.lines;
    if (c.command) {
      const cmdline::Group own = OptionsListedUnder(*c.command);
      out += cmdline::Help({&own, 1}, 27, 6);
    }
  }
  const cmdline::Group general = OptionsListedUnder(std::nullopt);
  out += "\nOptions:\n" + cmdline::Help({&general, 1}, 25, 2);
  out += kOutro;
  return out;
}

}  // namespace cli
