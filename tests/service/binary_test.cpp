// The velmora-service program itself, started as a child process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/client.h"
#include "context/context.h"

extern char** environ;

namespace {

// A child process with its standard error on a pipe.
class Child {
 public:
  Child(std::vector<std::string> args, std::vector<std::string> env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), VELMORA_SERVICE_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      if (!std::string(*e).starts_with("VELMORA_SERVICE_TOKEN=")) envStrings.emplace_back(*e);
    }
    for (auto& e : env) envStrings.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, VELMORA_SERVICE_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads output until it holds `prefix` followed by a word, or `limit`
  // passes; returns that word ("" on time-out).
  std::string WaitFor(const std::string& prefix,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::size_t at = output_.find(prefix);
      if (at != std::string::npos) {
        const std::size_t from = at + prefix.size();
        const std::size_t to = output_.find_first_of(" \n", from);
        if (to != std::string::npos) return output_.substr(from, to - from);
      }
      pollfd p{out_, POLLIN, 0};
      poll(&p, 1, 50);
      readSome();
    }
    return "";
  }

  // Waits up to `limit` for the exit status; -1 when it has not ended.
  int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        drain();
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pollfd p{out_, POLLIN, 0};
      poll(&p, 1, 20);
      readSome();
    }
    return -1;
  }

  void Signal(int sig) { kill(pid_, sig); }

 private:
  bool readSome() {
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
    return n > 0;
  }
  // After the exit: everything still in the pipe.
  void drain() {
    while (readSome()) {
    }
  }

 public:
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST(ServiceBinary, HelpAndBadArguments) {
  Child help({"--help"});
  ASSERT_GT(help.pid(), 0);
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_NE(help.output().find("--listen HOST:PORT"), std::string::npos) << help.output();
  EXPECT_NE(help.output().find("VELMORA_SERVICE_TOKEN"), std::string::npos);

  Child bad({"--workers", "none"});
  EXPECT_EQ(bad.Wait(), 2);
  EXPECT_NE(bad.output().find("--workers: expected a number"), std::string::npos) << bad.output();
}

TEST(ServiceBinary, ServesWithTheEnvironmentTokenAndStopsOnSigterm) {
  Child svc({"--listen", "127.0.0.1:0", "--check-delay-ms", "0"}, {"VELMORA_SERVICE_TOKEN=env-tok-71"});
  const std::string url = svc.WaitFor("listening on ");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << svc.output();

  {  // the clients close their connections before the service stops
    auto anonymous = client::New(url, "");
    ASSERT_TRUE(anonymous);
    auto refused = (*anonymous)->LoadCatalog(context::Context::Background());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "health request: server returned 401 Unauthorized");

    auto c = client::New(url, "env-tok-71");
    ASSERT_TRUE(c);
    auto catalog = (*c)->LoadCatalog(context::Context::Background());
    ASSERT_TRUE(catalog) << catalog.error().message;
    EXPECT_EQ(catalog->health.Service, "velmora-service");
  }

  svc.Signal(SIGTERM);
  EXPECT_EQ(svc.Wait(), 0) << svc.output();
  EXPECT_NE(svc.output().find("GET /api/v1/health 401"), std::string::npos) << svc.output();
  EXPECT_NE(svc.output().find("GET /api/v1/tools 200"), std::string::npos) << svc.output();
  EXPECT_EQ(svc.output().find("env-tok-71"), std::string::npos) << svc.output();
}

TEST(ServiceBinary, ReportsAnAddressInUse) {
  Child first({"--listen", "127.0.0.1:0"});
  const std::string address = first.WaitFor("listening on http://");
  ASSERT_TRUE(address.starts_with("127.0.0.1:")) << first.output();
  Child second({"--listen", address});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.output().find("cannot listen on " + address + ": Address already in use"),
            std::string::npos)
      << second.output();
}

}  // namespace
