#include "service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace e2e {

namespace {

constexpr std::string_view kListening = "listening on http://127.0.0.1:";

// The URL in the service's "listening on http://HOST:PORT" line, once the
// line is complete.
std::optional<std::string> announcedURL(const std::string& text) {
  const std::size_t at = text.find(kListening);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + std::string_view("listening on ").size();
  const std::size_t end = text.find_first_of(" \n", start);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(start, end - start);
}

}  // namespace

std::expected<std::unique_ptr<ServiceProcess>, std::string> ServiceProcess::Start(
    const std::string& binary, const std::vector<std::string>& args,
    std::chrono::milliseconds limit) {
  // Everything the child needs is built before fork: after it, the child of
  // a threaded process may only make async-signal-safe calls.
  // Reports stay in memory unless the test names a store (a later
  // --database wins): no test writes to the user's default database.
  std::vector<std::string> argStrings{binary, "--listen", "127.0.0.1:0", "--database", "memory"};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The token comes from the arguments only, never from the test's environment.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "VELMORA_SERVICE_TOKEN=", 22) != 0) envStrings.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    // A crashed or killed test must not leave its service running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  if (devNull >= 0) close(devNull);
  if (pid < 0) {
    close(fds[0]);
    return std::unexpected(std::string("fork: ") + std::strerror(errno));
  }

  std::unique_ptr<ServiceProcess> p(new ServiceProcess);
  p->pid_ = pid;
  p->readFd_ = fds[0];
  p->reader_ = std::thread([raw = p.get()] { raw->readLoop(); });

  const std::optional<std::string> url = p->waitForURL(limit);
  if (!url) {
    p->Stop(std::chrono::seconds(1));
    return std::unexpected("velmora-service did not announce its address; it printed:\n" +
                           p->output());
  }
  p->url_ = *url;
  return p;
}

ServiceProcess::~ServiceProcess() { Stop(); }

void ServiceProcess::readLoop() {
  char buf[4096];
  while (true) {
    const ssize_t n = read(readFd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard lock(mu_);
    if (n <= 0) {
      ended_ = true;
      grew_.notify_all();
      return;
    }
    output_.append(buf, static_cast<std::size_t>(n));
    grew_.notify_all();
  }
}

std::optional<std::string> ServiceProcess::waitForURL(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mu_);
  std::optional<std::string> found;
  grew_.wait_until(lock, deadline, [&] {
    found = announcedURL(output_);
    return found.has_value() || ended_;
  });
  return found;
}

std::string ServiceProcess::output() const {
  std::lock_guard lock(mu_);
  return output_;
}

bool ServiceProcess::logged(std::string_view text) const {
  std::lock_guard lock(mu_);
  return output_.find(text) != std::string::npos;
}

std::optional<std::string> ServiceProcess::word(std::string_view before,
                                                std::string_view after) const {
  std::lock_guard lock(mu_);
  const std::string_view out(output_);
  for (std::size_t at = out.find(before); at != std::string_view::npos;
       at = out.find(before, at + 1)) {
    const std::size_t start = at + before.size();
    const std::size_t end = out.find_first_of(" /\n", start);
    if (end == std::string_view::npos || end == start) continue;
    if (out.substr(end).starts_with(after)) return std::string(out.substr(start, end - start));
  }
  return std::nullopt;
}

int ServiceProcess::Stop(std::chrono::milliseconds grace) { return end(SIGTERM, grace); }

int ServiceProcess::Kill() { return end(SIGKILL, std::chrono::seconds(5)); }

int ServiceProcess::end(int signal, std::chrono::milliseconds grace) {
  if (exitCode_) return *exitCode_;
  if (pid_ <= 0) {
    exitCode_ = -1;
    return -1;
  }

  kill(pid_, signal);
  int status = 0;
  pid_t reaped = 0;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while ((reaped = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int code = -1;
  if (reaped == pid_) {
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // The child is gone, so its end of the pipe is closed and the reader sees
  // end of file.
  if (reader_.joinable()) reader_.join();
  close(readFd_);
  readFd_ = -1;
  exitCode_ = code;
  return code;
}

}  // namespace e2e
