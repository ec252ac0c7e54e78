#include "help.h"

namespace cli {

const std::string_view kHelp = R"(Usage: velmora [OPTIONS] COMMAND [ARGUMENTS]

Audits domains and runs diagnostic tools on a Velmora service, for scripts,
CI pipelines and the shell.

Commands:
  health                 the service's name, version and database
  tools [SEARCH]         the tool catalog (ID, availability, category, name),
                         only the tools whose name, category or purpose holds
                         SEARCH (any letter case)
  run TOOL INPUT         runs one tool with INPUT and prints its reply
  audit DOMAIN...        audits each domain: queues a report, follows its
                         progress, prints its findings
      --profile NAME       historic, modern or full (default: full)
      --parallel N         audits up to N domains at once (1 to 16; default 1)
  report ID              prints one report
  reports                the service's recent reports, newest first
      --limit N            at most N reports (1 to 100; default 20)
      --before ID          the reports that follow report ID in that order

Options:
  --endpoint URL         the service (default: $VELMORA_API_URL, else $API_URL,
                         else http://127.0.0.1:8081)
  --token-file FILE      reads the bearer token from FILE, or from standard
                         input when FILE is - (default: $VELMORA_API_TOKEN,
                         else $API_TOKEN). A token is never taken as a
                         command-line value: the process list would show it.
  --json                 JSON lines: one object per report, tool run, tool or
                         health reply
  --markdown             reports as Markdown (audit and report)
  --fail-on warn|fail    the lowest check status that makes the exit status 1
                         (default: fail)
  -q, --quiet            no progress on standard error
  -h, --help             this text
  --version              the program's version

Output: tables by default; colour and status badges only when standard output
is a terminal and NO_COLOR is unset. Progress goes to standard error: a live
line on a terminal, plain lines otherwise. Ctrl+C (or SIGTERM) during an audit
cancels the report on the service and prints what arrived; a second one exits
at once.

Exit status:
  0    every check passed or was informational; the command succeeded
  1    a check failed (or warned, with --fail-on warn)
  2    usage error
  3    connection or service error, a report that did not complete, or output
       that could not be written
  130  interrupted by Ctrl+C or SIGTERM
)";

}  // namespace cli
