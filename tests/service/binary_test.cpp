// The velmora-service program itself, started as a child process.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "raw_http.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "tls_files.h"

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
    // Reports in memory unless the test names a store (the last --database
    // counts): no test writes to the user's default database.
    args.insert(args.begin(), {VELMORA_SERVICE_BINARY, "--database", "memory"});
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
    if (posix_spawn(&pid_, VELMORA_SERVICE_BINARY, &actions, nullptr, argv.data(), envp.data()) !=
        0) {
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

// What cannot work is refused before the service listens (exit 2), and the
// message never shows a token or the value of an unknown option.
TEST(ServiceBinary, RefusesUnsafeStartsWithoutEchoingSecrets) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;
  };
  const std::vector<Row> rows{
      {{"--token="}, {}, "--token: the token is empty"},
      {{}, {"VELMORA_SERVICE_TOKEN="}, "VELMORA_SERVICE_TOKEN is empty"},
      {{"--token", "hunter2 "}, {}, "starts or ends with a space"},
      {{"--listen", "0.0.0.0:0"}, {}, "is not a loopback address"},
      {{"--tokn=hunter2"}, {}, "unknown option \"--tokn\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args) + testing::PrintToString(r.env));
    Child c(r.args, r.env);
    EXPECT_EQ(c.Wait(), 2) << c.output();
    EXPECT_NE(c.output().find(r.message), std::string::npos) << c.output();
    EXPECT_EQ(c.output().find("hunter2"), std::string::npos) << c.output();
  }
}

// SIGTERM ends open event streams normally and closes idle keep-alive
// connections instead of waiting out their idle time (an hour here).
TEST(ServiceBinary, SigtermEndsStreamsAndIdleConnections) {
  testnet::DnsResponder dns(testnet::AllZones());
  Child svc({"--listen", "127.0.0.1:0", "--check-delay-ms", "60000", "--idle-timeout-ms", "3600000",
             "--dns-server", dns.server()});
  const std::string url = svc.WaitFor("listening on ");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << svc.output();
  const int port = std::stoi(url.substr(url.rfind(':') + 1));

  servicetest::RawConnection idle(port);
  idle.Send("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(idle.Read().status, 200);

  const std::string create = R"({"domain":"good.test","profile":"historic"})";
  const auto created = servicetest::Exchange(
      port,
      "POST /api/v1/reports HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
          std::to_string(create.size()) + "\r\n\r\n" + create);
  ASSERT_EQ(created.status, 202) << created.body;
  const std::size_t at = created.body.find("\"id\":\"") + 6;
  const std::string id = created.body.substr(at, created.body.find('"', at) - at);
  servicetest::RawConnection stream(port);
  stream.Send("GET /api/v1/reports/" + id + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_EQ(stream.Read().status, 200);

  svc.Signal(SIGTERM);
  EXPECT_EQ(svc.Wait(std::chrono::seconds(20)), 0) << svc.output();
  EXPECT_TRUE(idle.Closes(std::chrono::seconds(1)));
  EXPECT_TRUE(stream.Closes(std::chrono::seconds(1)));
}

TEST(ServiceBinary, ServesWithTheEnvironmentTokenAndStopsOnSigterm) {
  Child svc({"--listen", "127.0.0.1:0", "--check-delay-ms", "0"},
            {"VELMORA_SERVICE_TOKEN=env-tok-71"});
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

// With a certificate the address it names is the https:// one to connect to.
TEST(ServiceBinary, NamesItsHttpsAddressWhenServingTls) {
  const servicetest::TlsFiles files;
  testnet::DnsResponder dns(testnet::AllZones());
  Child svc({"--listen", "127.0.0.1:0", "--tls-cert", files.cert, "--tls-key", files.key,
             "--dns-server", dns.server()});
  const std::string url = svc.WaitFor("listening on ");
  ASSERT_TRUE(url.starts_with("https://127.0.0.1:")) << svc.output();
  const auto health = servicetest::Fetch("GET", url + "/api/v1/health", "", {}, 10'000, files.cert);
  EXPECT_EQ(health.status, 200) << health.error;
  svc.Signal(SIGTERM);
  EXPECT_EQ(svc.Wait(), 0) << svc.output();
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

// Follows a report to its end within `limit` and returns it as it ended.
client::ReportDetail finishedReport(const client::Client& c, const std::string& id,
                                    std::chrono::seconds limit) {
  auto [ctx, cancel] = context::WithTimeout(context::Context::Background(), limit);
  auto streamed = c.StreamReportEvents(ctx, id, [](queue::ProgressEvent) {});
  cancel();
  EXPECT_TRUE(streamed) << streamed.error().message;
  auto report = c.GetReport(context::Context::Background(), id);
  EXPECT_TRUE(report) << report.error().message;
  return report ? *report : client::ReportDetail{};
}

// What a test needs to point the program at a local responder: --dns-server,
// --allow-private for name servers and hosts on 127.0.0.1, and --ns-port for
// the name servers' port.
TEST(ServiceBinary, AuditsAndRunsToolsAgainstALocalResolver) {
  testnet::DnsResponder dns(testnet::AllZones());
  const std::string port = std::to_string(dns.port());
  Child svc({"--listen", "127.0.0.1:0", "--check-delay-ms", "0", "--dns-server", dns.server(),
             "--allow-private", "--ns-port", port});
  const std::string url = svc.WaitFor("listening on ");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << svc.output();
  {
    auto c = client::New(url, "");
    ASSERT_TRUE(c);
    auto lookup =
        (*c)->RunTool(context::Context::Background(), "dns-lookup", {{"domain", "good.test"}});
    ASSERT_TRUE(lookup) << lookup.error().message;
    EXPECT_EQ(lookup->members->at("resolver").asText(), "dns " + dns.server());

    auto created = (*c)->CreateReport(context::Context::Background(), "good.test", "historic");
    ASSERT_TRUE(created) << created.error().message;
    const auto report = finishedReport(**c, created->ID, std::chrono::seconds(30));
    EXPECT_EQ(report.Status, "completed");
    ASSERT_EQ(report.Checks.size(), 9u);  // four name checks, five network checks
    for (const auto& r : report.Checks)
      EXPECT_EQ(r.Status, "pass") << r.ID << ": " << r.Explanation;
  }
  svc.Signal(SIGTERM);
  EXPECT_EQ(svc.Wait(), 0) << svc.output();
}

// A resolver that never answers must not hold an audit for long: a "full"
// audit with the default time-outs ends within seconds, each network check
// saying it could not look. (Unbounded, its twelve checks would wait out
// dozens of time-outs.)
TEST(ServiceBinary, SilentResolverEndsAnAuditWithinSeconds) {
  const int sock = socket(AF_INET, SOCK_DGRAM, 0);  // bound, never read
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string server = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  Child svc({"--listen", "127.0.0.1:0", "--check-delay-ms", "0", "--dns-server", server});
  const std::string url = svc.WaitFor("listening on ");
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << svc.output();
  {
    auto c = client::New(url, "");
    ASSERT_TRUE(c);
    auto created = (*c)->CreateReport(context::Context::Background(), "example.com", "full");
    ASSERT_TRUE(created) << created.error().message;
    const auto report = finishedReport(**c, created->ID, std::chrono::seconds(20));
    EXPECT_EQ(report.Status, "completed") << "the audit did not end within 20 s";
    std::size_t network = 0;
    for (const auto& r : report.Checks) {
      if (r.Vantage == "local") continue;
      ++network;
      EXPECT_EQ(r.Vantage, "dns " + server);
      const bool saysSo = r.Explanation.find("no answer from") != std::string::npos ||
                          r.Explanation.find("not sent: ") != std::string::npos;
      EXPECT_TRUE(saysSo) << r.ID << ": " << r.Explanation;
    }
    EXPECT_EQ(network, 12u);
  }
  svc.Signal(SIGTERM);
  EXPECT_EQ(svc.Wait(), 0) << svc.output();
  close(sock);
}

}  // namespace
