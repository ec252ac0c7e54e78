#include "pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace pgtest {
namespace {

constexpr const char* kUser = "velmora";
constexpr const char* kPort = "5432";  // only the name of the socket file
constexpr std::chrono::seconds kStartLimit{30};

struct RunAs {
  uid_t uid = 0;
  gid_t gid = 0;
  bool drop = false;
};

// Root runs the cluster as "nobody"; anyone else as themselves.
std::expected<RunAs, std::string> runAs() {
  if (geteuid() != 0) return RunAs{};
  const passwd* p = getpwnam("nobody");
  if (!p)
    return std::unexpected("running as root, and there is no user \"nobody\" to run PostgreSQL");
  return RunAs{p->pw_uid, p->pw_gid, true};
}

// Starts `argv` as `as`, in `dir`, with its output in `log`. Returns the PID.
std::expected<pid_t, std::string> spawn(const std::vector<std::string>& args, const RunAs& as,
                                        const std::string& dir, const std::string& log) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return std::unexpected(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (as.drop && (setgroups(0, nullptr) != 0 || setgid(as.gid) != 0 || setuid(as.uid) != 0)) {
      _exit(126);
    }
    // After the change of user, which clears it: a test that dies takes its
    // server along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string percentEncoded(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

std::mutex sharedMu;
std::unique_ptr<PgCluster> shared;
std::string sharedError;

}  // namespace

std::expected<std::unique_ptr<PgCluster>, std::string> PgCluster::Start(bool durable) {
  const auto as = runAs();
  if (!as) return std::unexpected(as.error());
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-pg-XXXXXX";
  if (!mkdtemp(pattern.data()))
    return std::unexpected(std::string("mkdtemp: ") + std::strerror(errno));
  std::unique_ptr<PgCluster> c(new PgCluster);
  c->dir_ = pattern;
  if (as->drop && chown(c->dir_.c_str(), as->uid, as->gid) != 0) {
    return std::unexpected(std::string("chown: ") + std::strerror(errno));
  }
  const std::string bin = VELMORA_PG_BINDIR;
  const std::string data = c->dir_ + "/data";
  const std::string log = c->dir_ + "/log";

  auto initdb = spawn({bin + "/initdb", "-D", data, "-A", "trust", "-U", kUser, "-E", "UTF8",
                       "--locale=C", "--no-sync", "--no-instructions"},
                      *as, c->dir_, log);
  if (!initdb) return std::unexpected(initdb.error());
  int status = 0;
  waitpid(*initdb, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::unexpected("initdb failed:\n" + readFile(log));
  }
  // A Unix socket in the directory and no TCP.
  std::vector<std::string> args{
      bin + "/postgres",    "-D", data, "-k", c->dir_, "-p", kPort, "-c", "listen_addresses=", "-c",
      "max_connections=300"};
  if (!durable) {
    // Durability is not what the tests look at.
    args.insert(args.end(), {"-c", "fsync=off", "-c", "full_page_writes=off"});
  }
  auto server = spawn(args, *as, c->dir_, log);
  if (!server) return std::unexpected(server.error());
  c->server_ = *server;

  const std::string ping = "host=" + c->dir_ + " port=" + kPort + " user=" + kUser +
                           " dbname=postgres connect_timeout=2";
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (PQping(ping.c_str()) != PQPING_OK) {
    if (waitpid(c->server_, &status, WNOHANG) == c->server_) {
      c->server_ = -1;
      return std::unexpected("the PostgreSQL server ended:\n" + readFile(log));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      return std::unexpected("the PostgreSQL server did not start:\n" + readFile(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return c;
}

std::expected<PgCluster*, std::string> PgCluster::Shared() {
  std::lock_guard lock(sharedMu);
  if (!shared && sharedError.empty()) {
    auto started = Start();
    if (started) {
      shared = std::move(*started);
    } else {
      sharedError = started.error();
    }
  }
  if (!shared) return std::unexpected(sharedError);
  return shared.get();
}

void PgCluster::StopShared() {
  std::lock_guard lock(sharedMu);
  shared.reset();
}

PgCluster::~PgCluster() {
  if (server_ > 0) {
    kill(server_, SIGINT);  // fast shutdown: ends the sessions and stops
    int status = 0;
    waitpid(server_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string PgCluster::URI(const std::string& name) const {
  return "postgresql:///" + name + "?host=" + percentEncoded(dir_) + "&port=" + kPort +
         "&user=" + kUser;
}

std::expected<std::string, std::string> PgCluster::CreateDatabase() {
  static std::atomic<int> counter{0};
  const std::string name = "velmora_" + std::to_string(++counter);
  PGconn* conn = PQconnectdb(URI("postgres").c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    return std::unexpected(why);
  }
  // The name is the test's own; quoted all the same.
  char* quoted = PQescapeIdentifier(conn, name.c_str(), name.size());
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + std::string(quoted)).c_str());
  PQfreemem(quoted);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string why = ok ? "" : PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(conn);
  if (!ok) return std::unexpected(why);
  return URI(name);
}

}  // namespace pgtest
