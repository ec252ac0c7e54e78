// The TLS probe keeps to its time-out against servers that stall the
// handshake. The server here is started by the test on 127.0.0.1.
#include "service/net/egress/tls_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using service::net::egress::Address;
using service::net::egress::Pinned;
using service::net::egress::ProbeTls;

// Accepts one connection and answers the client hello the way the case
// asks: never, or with the header of a large handshake record followed by
// one byte of it every 50 ms for 10 s (each read succeeds, the record does
// not end).
class StallingServer {
 public:
  explicit StallingServer(bool drip) : drip_(drip) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StallingServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    pollfd p{fd_, POLLIN, 0};
    while (!stop_ && ::poll(&p, 1, 50) == 0) {
    }
    if (stop_) return;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    static constexpr char kHeader[] = {0x16, 0x03, 0x03, 0x40, 0x00};
    bool open = !drip_ || ::send(c, kHeader, sizeof kHeader, MSG_NOSIGNAL) > 0;
    for (int i = 0; open && !stop_ && i < 200; ++i) {
      std::this_thread::sleep_for(50ms);
      if (drip_) open = ::send(c, "x", 1, MSG_NOSIGNAL) > 0;
    }
    ::close(c);
  }

  bool drip_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(TlsProbeTest, StalledHandshakeEndsAtTheTimeOut) {
  for (const bool drip : {false, true}) {
    SCOPED_TRACE(drip ? "server drips bytes" : "server is silent");
    StallingServer server(drip);
    Pinned pin;
    pin.host = "stall.test";
    pin.address = *Address::Parse("127.0.0.1");
    pin.port = server.port();
    const auto started = std::chrono::steady_clock::now();
    const auto session = ProbeTls(pin, 300ms);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(session.has_value());
    EXPECT_NE(session.error().message.find("TLS handshake"), std::string::npos)
        << session.error().message;
    EXPECT_LT(took, 5s);
  }
}

}  // namespace
