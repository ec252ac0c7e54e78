// docs/deploy/haproxy.cfg as it is: HAProxy in front of two instances on one
// PostgreSQL database, all on 127.0.0.1. 50 reports are queued through the
// balancer and followed through it; one instance is killed with SIGKILL
// midway. Every report completes exactly once and every stream ends with a
// terminal event (a stream cut by the kill is opened again, through the
// balancer, and replays the report from its start).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "context/context.h"
#include "pg_cluster.h"
#include "protocol/words.h"
#include "service/net/checks/net_checks.h"
#include "service/reports/profiles.h"
#include "service_process.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"

namespace {

using context::Context;
using Clock = std::chrono::steady_clock;

constexpr int kReports = 50;
constexpr const char* kToken = "balancer-test-token";
const std::size_t kChecks = service::reports::ProfileChecks("historic")->size() +
                            service::net::checks::ProfileChecks("historic").size();

// A free port on 127.0.0.1 at the time of asking (the test's network
// namespace has no one else to take it).
int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

std::string hostOf(const std::string& url) { return url.substr(std::strlen("http://")); }

// HAProxy in the foreground on the example configuration, its output in a
// file; killed when the object goes (and by the kernel if the test dies).
class Haproxy {
 public:
  Haproxy(const std::vector<std::string>& environment, const std::string& log) {
    std::vector<std::string> args{VELMORA_HAPROXY, "-db", "-f", VELMORA_HAPROXY_CONFIG};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out);
  }
  ~Haproxy() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Haproxy(const Haproxy&) = delete;
  Haproxy& operator=(const Haproxy&) = delete;

  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool isTerminal(const queue::ProgressEvent& e) {
  return protocol::report_status::IsTerminal(e.Status);
}

// What one report's follower saw.
struct Followed {
  std::vector<queue::ProgressEvent> events;  // of its last stream
  int streams = 0;
  std::string lastError;
};

TEST(Balancer, TwoInstancesBehindHaproxyLoseNothingWhenOneIsKilled) {
  auto cluster = pgtest::PgCluster::Start();
  ASSERT_TRUE(cluster) << cluster.error();
  auto database = (*cluster)->CreateDatabase();
  ASSERT_TRUE(database) << database.error();
  testnet::DnsResponder dns(testnet::AllZones());

  // Each report takes about half a second; a lease of a second lets the
  // survivor claim the victim's reports soon after the kill.
  std::vector<std::unique_ptr<e2e::ServiceProcess>> instances;
  for (int i = 0; i < 2; ++i) {
    auto p = e2e::ServiceProcess::Start(
        VELMORA_SERVICE_BINARY,
        {"--database", *database, "--token", kToken, "--workers", "2", "--check-delay-ms", "50",
         "--lease-ms", "1000", "--dns-server", dns.server(), "--allow-private", "--ns-port",
         std::to_string(dns.port())},
        std::chrono::seconds(20));
    ASSERT_TRUE(p) << p.error();
    instances.push_back(std::move(*p));
  }

  const std::string haproxyLog = std::filesystem::temp_directory_path() /
                                 ("velmora-haproxy-" + std::to_string(getpid()) + ".log");
  const int port = freePort();
  ASSERT_GT(port, 0);
  std::unique_ptr<Haproxy> haproxy = std::make_unique<Haproxy>(
      std::vector<std::string>{
          "VELMORA_LISTEN=127.0.0.1:" + std::to_string(port),
          "VELMORA_A=" + hostOf(instances[0]->url()), "VELMORA_B=" + hostOf(instances[1]->url()),
          std::string("VELMORA_SERVICE_TOKEN=") + kToken, "VELMORA_HAPROXY_LOG=stderr"},
      haproxyLog);
  const auto log = [&] { return "HAProxy said:\n" + readFile(haproxyLog); };
  auto until = Clock::now() + std::chrono::seconds(10);
  while (!accepts(port) && haproxy->running() && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(accepts(port)) << log();
  auto balancer = client::New("http://127.0.0.1:" + std::to_string(port), kToken);
  ASSERT_TRUE(balancer);
  const client::Client& c = **balancer;

  // Queued one at a time, so each instance's log tells which one took which.
  const auto posts = [&](std::size_t i) {
    const std::string out = instances[i]->output();
    std::size_t n = 0;
    for (std::size_t at = 0; (at = out.find("POST /api/v1/reports 20", at)) != std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  };
  std::vector<std::string> ids;
  std::vector<std::size_t> queuedOn;
  std::size_t onFirst = 0;
  for (int i = 0; i < kReports; ++i) {
    auto created =
        c.CreateReport(Context::Background(), "r" + std::to_string(i) + ".good.test", "historic");
    ASSERT_TRUE(created) << created.error().message << "\n" << log();
    ids.push_back(created->ID);
    // The instance logs the request once its reply is out.
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (posts(0) + posts(1) < ids.size() && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool first = posts(0) > onFirst;
    onFirst += first;
    queuedOn.push_back(first ? 0 : 1);
  }
  EXPECT_EQ(posts(0) + posts(1), static_cast<std::size_t>(kReports));
  EXPECT_GT(posts(0), 0u);
  EXPECT_GT(posts(1), 0u);

  // One follower per report, started in a shuffled order; each opens its
  // stream again when one ends without a terminal event.
  std::vector<Followed> followed(kReports);
  std::atomic<int> ended{0};
  std::vector<std::size_t> order(kReports);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<std::thread> followers;
  for (std::size_t i : order) {
    followers.emplace_back([&, i] {
      Followed& f = followed[i];
      const auto limit = Clock::now() + std::chrono::seconds(90);
      while (Clock::now() < limit) {
        f.events.clear();
        ++f.streams;
        auto [ctx, cancel] = context::WithTimeout(Context::Background(), std::chrono::seconds(60));
        auto streamed = c.StreamReportEvents(
            ctx, ids[i], [&](const queue::ProgressEvent& e) { f.events.push_back(e); });
        cancel();
        if (streamed && !f.events.empty() && isTerminal(f.events.back())) break;
        f.lastError =
            streamed ? "the stream ended without a terminal event" : streamed.error().message;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      ++ended;
    });
  }

  // Midway: the second instance dies as a crash would end it.
  const std::string endedAtKill = [&] {
    until = Clock::now() + std::chrono::seconds(60);
    while (ended < kReports / 4 && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::to_string(ended.load());
  }();
  instances[1]->Kill();
  for (auto& t : followers) t.join();

  std::size_t cut = 0;
  std::size_t claimedAgain = 0;
  for (int i = 0; i < kReports; ++i) {
    const Followed& f = followed[static_cast<std::size_t>(i)];
    SCOPED_TRACE(ids[static_cast<std::size_t>(i)]);
    ASSERT_FALSE(f.events.empty()) << f.lastError;
    EXPECT_TRUE(isTerminal(f.events.back())) << f.lastError;
    EXPECT_EQ(f.events.back().Status, "completed");
    EXPECT_EQ(std::count_if(f.events.begin(), f.events.end(), isTerminal), 1);
    cut += f.streams > 1;
    claimedAgain += std::any_of(f.events.begin(), f.events.end(), [](const auto& e) {
      return e.Message.starts_with("Audit claimed again");
    });
    // Completed once: every check of the profile, each once.
    auto report = c.GetReport(Context::Background(), ids[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->Status, "completed");
    std::set<std::string> checks;
    for (const auto& r : report->Checks) checks.insert(r.ID);
    EXPECT_EQ(report->Checks.size(), kChecks);
    EXPECT_EQ(checks.size(), report->Checks.size()) << "a check ran twice";
  }
  // The kill met live streams and running reports.
  EXPECT_GE(cut, 1u) << "no stream was cut by the kill (" << endedAtKill << " had ended)";
  EXPECT_GE(claimedAgain, 1u) << "the killed instance ran no report";

  // Streams and creations met different instances: a stream on one followed
  // a report queued on the other.
  std::size_t crossed = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string line = "GET /api/v1/reports/" + ids[i] + "/events 200";
    crossed += instances[1 - queuedOn[i]]->logged(line);
  }
  EXPECT_GE(crossed, 1u);
  std::printf(
      "%zu of %d streams were cut by the kill and opened again, %zu reports were claimed "
      "again, %zu streams were served by the instance that had not queued the report\n",
      cut, kReports, claimedAgain, crossed);

  haproxy.reset();
  std::filesystem::remove(haproxyLog);
  EXPECT_EQ(instances[0]->Stop(), 0) << instances[0]->output();
}

}  // namespace
