#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

extern char** environ;

namespace clitest {

namespace {

// Variables of the test's environment that would change what the program does.
const std::set<std::string> kWithheld{"VELMORA_API_URL", "API_URL",  "VELMORA_API_TOKEN",
                                      "API_TOKEN",       "NO_COLOR", "COLUMNS"};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A pseudo-terminal whose slave end writes bytes unchanged (no CR added
// before LF) and reports `columns`. Returns {master, slave}.
std::pair<int, int> openTerminal(int columns) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("posix_openpt");
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) fail("open pts");
  termios tio{};
  tcgetattr(slave, &tio);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave, TCSANOW, &tio);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 40;
  ioctl(slave, TIOCSWINSZ, &size);
  return {master, slave};
}

std::pair<int, int> openPipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
  return {fds[0], fds[1]};
}

// A file to write to, and no end to read from: {-1, fd}.
std::pair<int, int> openFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) fail("open " + path);
  return {-1, fd};
}

}  // namespace

CliProcess::CliProcess(const CliOptions& options) {
  auto [outRead, outWrite] = options.outFile       ? openFile(*options.outFile)
                             : options.outTerminal ? openTerminal(options.columns)
                                                   : openPipe();
  auto [errRead, errWrite] = options.errTerminal ? openTerminal(options.columns) : openPipe();
  auto [inRead, inWrite] = options.inTerminal && options.errTerminal
                               ? std::pair<int, int>{fcntl(errWrite, F_DUPFD_CLOEXEC, 0),
                                                     fcntl(errRead, F_DUPFD_CLOEXEC, 0)}
                               : openPipe();

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (!kWithheld.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{VELMORA_CLI_BINARY};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Dies with the test; the descriptors above close on exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(inRead, STDIN_FILENO);
    dup2(outWrite, STDOUT_FILENO);
    dup2(errWrite, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(inRead);
  close(outWrite);
  close(errWrite);
  if (options.inTerminal && options.errTerminal) {
    terminalFd_ = inWrite;
  } else {
    if (options.input) {
      const std::string& text = *options.input;
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(inWrite, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    close(inWrite);
  }
  outFd_ = outRead;
  errFd_ = errRead;
  reader_ = std::thread([this] { readLoop(); });
}

CliProcess::~CliProcess() {
  if (!result_) Wait(std::chrono::milliseconds(0));
  if (terminalFd_ >= 0) close(terminalFd_);
}

void CliProcess::readLoop() {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  int open = 0;
  for (const pollfd& p : fds) open += p.fd >= 0 ? 1 : 0;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard lock(mu_);
        (p.fd == outFd_ ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
        grew_.notify_all();
      } else if (n == 0 || errno != EINTR) {
        // End of a pipe, or EIO once the terminal's last writer is gone.
        close(p.fd);
        p.fd = -1;
        --open;
      }
    }
  }
  std::lock_guard lock(mu_);
  ended_ = true;
  grew_.notify_all();
}

bool CliProcess::WaitForErr(std::string_view text, std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return grew_.wait_for(lock, limit, [&] {
    return ended_ || err_.find(text) != std::string::npos;
  }) && err_.find(text) != std::string::npos;
}

void CliProcess::Signal(int signal) { kill(pid_, signal); }

void CliProcess::Type(std::string_view text) {
  if (terminalFd_ < 0) return;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(terminalFd_, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

bool CliProcess::TerminalEchoes() const {
  // On Linux the master end reads the modes of its terminal.
  termios modes{};
  return terminalFd_ >= 0 && tcgetattr(terminalFd_, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

CliResult CliProcess::Wait(std::chrono::milliseconds limit) {
  if (result_) return *result_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  bool killed = false;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader_.join();
  CliResult r;
  r.status = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::lock_guard lock(mu_);
  r.out = out_;
  r.err = err_;
  result_ = r;
  return r;
}

CliResult RunCli(const CliOptions& options) { return CliProcess(options).Wait(); }

}  // namespace clitest
