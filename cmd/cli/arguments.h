#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdline/cmdline.h"
#include "protocol/words.h"
#include "wire/error.h"

namespace cli {

enum class Command { kHealth, kTools, kRun, kAudit, kReport, kReports, kDiff };

enum class Format { kHuman, kJson, kMarkdown };

// The lowest check status that makes the exit status 1.
enum class FailOn { kFail, kWarn };

inline constexpr int kMaxParallel = 16;
inline constexpr std::string_view kDefaultProfile = protocol::profile::kFull;

// A parsed command line. Options may stand before or after the command;
// "--" ends them.
struct Arguments {
  bool help = false;
  bool version = false;
  std::optional<std::string> endpoint;
  std::optional<std::string> tokenFile;  // "-" is standard input
  Format format = Format::kHuman;
  FailOn failOn = FailOn::kFail;
  bool quiet = false;

  Command command = Command::kHealth;
  std::vector<std::string> operands;  // after the command word

  std::string profile{kDefaultProfile};  // audit
  int parallel = 1;                      // audit
  int limit = 0;                         // reports; 0: the client's default
  std::string before;                    // reports
  bool shortView = false;                // run --short
  bool consent = false;                  // run: "consent": true for a tool that needs it
};

// Reads the command line (without the program name). Fails with a one-line
// message for the user (exit status 2): an unknown command or option, a
// missing or malformed value, an option given to a command it does not
// apply to, the wrong number of operands, a --token option. With --help or
// --version nothing else is checked.
wire::Expected<Arguments> ParseArguments(std::span<const std::string> words);

// The options ParseArguments reads, and those --help lists under `command`
// (with none: under "Options:", the ones that apply to every command or to
// several).
cmdline::Group AllOptions();
cmdline::Group OptionsListedUnder(std::optional<Command> command);

}  // namespace cli
