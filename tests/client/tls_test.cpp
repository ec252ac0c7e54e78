// Certificates are verified: a TLS service whose certificate nobody vouches
// for is refused, never spoken to.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client_fixture.h"

extern char** environ;

namespace clienttest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Starts `args` with its output thrown away; 0 when it could not start.
pid_t spawnQuiet(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int runAndWait(std::vector<std::string> args) {
  const pid_t pid = spawnQuiet(std::move(args));
  if (pid == 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// `openssl s_server` on 127.0.0.1 with a fresh self-signed certificate.
class SelfSignedServer {
 public:
  SelfSignedServer() {
    char pattern[] = "/tmp/velmora-tls-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    const std::string key = (dir_ / "key.pem").string();
    const std::string cert = (dir_ / "cert.pem").string();
    if (runAndWait({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-addext",
                    "subjectAltName=IP:127.0.0.1", "-days", "1", "-keyout", key, "-out", cert}) !=
        0) {
      return;
    }
    port_ = freePort();
    std::vector<std::string> args{
        "openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + std::to_string(port_),
        "-cert",   cert,       "-key",   key};
    pid_ = spawnQuiet(std::move(args));
    for (int i = 0; pid_ != 0 && i < 500 && !accepts(port_); ++i) ::usleep(10'000);
  }
  ~SelfSignedServer() {
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  bool ready() const { return pid_ != 0 && accepts(port_); }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  fs::path dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

TEST(ClientTls, UntrustedCertificateIsRefused) {
  SelfSignedServer server;
  if (!server.ready()) GTEST_SKIP() << "openssl is not available to start a TLS server";
  auto cl = client::New(server.url(), "s3cret");
  ASSERT_TRUE(cl.has_value());
  auto got = (*cl)->GetReport(context::Context::Background(), "r");
  ASSERT_FALSE(got.has_value());
  EXPECT_THAT(got.error().message, HasSubstr("SSL certificate problem"));
  EXPECT_THAT(got.error().message, ::testing::StartsWith("Get \"" + server.url()));
}

}  // namespace
}  // namespace clienttest
