#pragma once

// The velmora program run as a child process of a test: its arguments, its
// environment, what it reads on standard input, and whether its standard
// output and standard error are terminals (pseudo-terminals of the test's
// own) or pipes.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace clitest {

struct CliOptions {
  std::vector<std::string> args;
  // Set for the child. The endpoint, token and NO_COLOR variables of the
  // test's own environment never reach it.
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> input;    // standard input, then its end; /dev/null when absent
  std::optional<std::string> outFile;  // standard output goes to this file ("/dev/full")
  bool outTerminal = false;
  bool errTerminal = false;
  // Standard input is the terminal of standard error too (needs errTerminal):
  // CliProcess::Type types at it, and whatever the terminal echoes shows in err.
  bool inTerminal = false;
  int columns = 120;  // of the terminals
};

struct CliResult {
  int status = -1;  // exit status; 128 + N when signal N ended it; -1 when it had to be killed
  std::string out;
  std::string err;
};

class CliProcess {
 public:
  // Starts the program; throws std::runtime_error when it cannot.
  explicit CliProcess(const CliOptions& options);
  ~CliProcess();  // kills a child that still runs
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Waits until standard error holds `text`; false when the program ended
  // or `limit` passed first.
  bool WaitForErr(std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

  void Signal(int signal);
  // Types `text` at the terminal of an inTerminal child.
  void Type(std::string_view text);
  // Whether that terminal echoes what is typed (false without one).
  bool TerminalEchoes() const;

  // Waits for the exit (killing the child after `limit`) and everything it wrote.
  CliResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

 private:
  void readLoop();

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  int terminalFd_ = -1;  // the terminal's master end, for Type
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable grew_;
  std::string out_;     // guarded by mu_
  std::string err_;     // guarded by mu_
  bool ended_ = false;  // guarded by mu_: both streams reached their end
  std::optional<CliResult> result_;
};

// Runs the program to its end.
CliResult RunCli(const CliOptions& options);

}  // namespace clitest
