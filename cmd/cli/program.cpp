#include "program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arguments.h"
#include "client/client.h"
#include "console.h"
#include "exit_status.h"
#include "help.h"
#include "session.h"
#include "settings.h"
#include "system.h"
#include "terminal_text.h"

namespace cli {

namespace {

void printError(const std::string& message) {
  const std::string line = "velmora: " + Printable(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// NO_COLOR set to any text but the empty one turns colour off.
bool colourWanted() {
  const char* noColor = std::getenv("NO_COLOR");
  return (noColor == nullptr || *noColor == '\0') && sys::IsTerminal(sys::Stream::kOut);
}

int runCommand(Session& session) {
  switch (session.args.command) {
    case Command::kHealth:
      return RunHealth(session);
    case Command::kTools:
      return RunTools(session);
    case Command::kRun:
      return RunToolCommand(session);
    case Command::kAudit:
      return RunAudit(session);
    case Command::kReport:
      return RunReport(session);
    case Command::kDiff:
      return RunDiff(session);
    case Command::kReports:
      break;
  }
  return RunReports(session);
}

}  // namespace

int Main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  auto args = ParseArguments(words);
  if (!args) {
    printError(args.error().message + " (see velmora --help)");
    return kExitUsage;
  }
  if (args->help) {
    const std::string help = HelpText();
    std::fwrite(help.data(), 1, help.size(), stdout);
    return kExitOk;
  }
  if (args->version) {
    std::printf("velmora %s\n", VELMORA_VERSION);
    return kExitOk;
  }

  // Read before Ctrl+C is taken over: until then it ends the program at once.
  auto token = ResolveToken(args->tokenFile);
  if (!token) {
    printError(token.error().message);
    return kExitUsage;
  }
  // Unlike the desktop, the command line shows the service's reason for a refusal.
  auto made = client::New(ResolveEndpoint(args->endpoint), *token,
                          client::Options{.readRefusalBody = true});
  if (!made) {
    printError(made.error().message);
    return kExitUsage;
  }

  const auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  sys::HandleInterrupts([cancel = cancel] { cancel(); }, kExitInterrupted);

  const ProgressMode progress = args->quiet                          ? ProgressMode::kNone
                                : sys::IsTerminal(sys::Stream::kErr) ? ProgressMode::kLive
                                                                     : ProgressMode::kPlain;
  Console console(colourWanted(), progress, sys::ErrorColumns());
  Session session{*args, *made, ctx, console};
  const int status = runCommand(session);
  // Output that did not reach its file must not pass for a result.
  if (const int error = console.outError(); error != 0) {
    console.Error(std::string("write to standard output: ") + std::strerror(error));
    return WorstExit(status, kExitService);
  }
  return status;
}

}  // namespace cli
