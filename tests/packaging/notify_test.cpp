// Under systemd (Type=notify) the service says READY=1 once it listens, so
// units ordered after it find it serving, and STOPPING=1 when SIGTERM asks it
// to stop. A datagram socket of the test stands in for systemd's.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "client/client.h"
#include "context/context.h"
#include "service_process.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"

namespace {

using context::Context;

// A bound AF_UNIX datagram socket in a temporary folder: the NOTIFY_SOCKET.
class NotifySocket {
 public:
  NotifySocket() {
    char tmpl[] = "/tmp/velmora-notify-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    path_ = dir_ + "/notify";
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~NotifySocket() {
    if (fd_ >= 0) close(fd_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // The next message, or nothing after `limit`.
  std::optional<std::string> Receive(std::chrono::milliseconds limit) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
};

TEST(ServiceNotify, SaysReadyOnceItListensAndStoppingOnSigterm) {
  NotifySocket notify;
  ASSERT_TRUE(notify.ok()) << std::strerror(errno);
  testnet::DnsResponder dns(testnet::AllZones());
  // The child inherits the test's environment.
  setenv("NOTIFY_SOCKET", notify.path().c_str(), 1);
  auto service = e2e::ServiceProcess::Start(VELMORA_SERVICE_BINARY, {"--dns-server", dns.server()});
  unsetenv("NOTIFY_SOCKET");
  ASSERT_TRUE(service) << service.error();

  EXPECT_EQ(notify.Receive(std::chrono::seconds(10)), "READY=1") << (*service)->output();
  // Ready means serving.
  auto client = client::New((*service)->url(), "");
  ASSERT_TRUE(client);
  auto catalog = (*client)->LoadCatalog(Context::Background());
  EXPECT_TRUE(catalog) << catalog.error().message;
  EXPECT_EQ(notify.Receive(std::chrono::milliseconds(100)), std::nullopt) << "said more than ready";

  EXPECT_EQ((*service)->Stop(), 0);
  EXPECT_EQ(notify.Receive(std::chrono::seconds(1)), "STOPPING=1") << (*service)->output();
}

}  // namespace
