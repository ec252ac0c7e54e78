// The network tools on loopback: ICMP echo, UDP probes, TCP connects.
#include "service/tools/network/network_tools.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <vector>

#include "service/net/egress/policy.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/network/mtu_black_hole.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/registry.h"
#include "service/tools/web/web_tools.h"
#include "support/dns_responder.h"
#include "support/loopback_listener.h"
#include "support/reply_access.h"
#include "support/test_env.h"
#include "support/tls_web_server.h"
#include "support/web_server.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using testnet::At;
using testnet::TextsOf;

// A listener on [::1] that the kernel completes connections for.
class V6Listener {
 public:
  V6Listener() {
    fd_ = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof a;
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 8) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    port_ = ntohs(a.sin6_port);
  }
  ~V6Listener() { close(fd_); }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

// A server on 127.0.0.1 that greets each connection first, as SMTP does.
class Greeter {
 public:
  explicit Greeter(std::string greeting) : greeting_(std::move(greeting)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      (void)!write(c, greeting_.data(), greeting_.size());
      char b;
      (void)!read(c, &b, 1);  // until the client closes
      close(c);
    });
  }
  ~Greeter() {
    shutdown(fd_, SHUT_RDWR);  // wakes accept when nobody came
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  std::string greeting_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class NetworkToolsTest : public ::testing::Test {
 protected:
  testnet::DnsResponder dns_{{
      "web.test. 60 IN A 127.0.0.1",
      "private.test. 60 IN A 10.1.2.3",
      "1.0.0.127.in-addr.arpa. 60 IN PTR localhost.test.",
      // v6.test: the name and its name server on IPv6, its mail host not.
      "v6.test. 60 IN AAAA ::1",
      "v6.test. 60 IN A 127.0.0.1",
      "v6.test. 60 IN NS ns1.v6.test.",
      "v6.test. 60 IN MX 10 mx.v6.test.",
      "ns1.v6.test. 60 IN AAAA ::1",
      "mx.v6.test. 60 IN A 127.0.0.1",
      "v4.test. 60 IN A 127.0.0.1",
      "v4.test. 60 IN NS ns1.v4.test.",
      "ns1.v4.test. 60 IN A 127.0.0.1",
      // Below the apexes: www has no NS of its own, mapped an IPv4 address in IPv6 form.
      "v6.test. 60 IN SOA ns1.v6.test. hostmaster.v6.test. 1 3600 600 86400 60",
      "www.v6.test. 60 IN AAAA ::1",
      "www.v6.test. 60 IN A 127.0.0.1",
      "v4.test. 60 IN SOA ns1.v4.test. hostmaster.v4.test. 1 3600 600 86400 60",
      "mapped.v4.test. 60 IN AAAA ::ffff:127.0.0.1",
      "mapped.v4.test. 60 IN A 127.0.0.1",
  }};
  Env env_ = testnet::LocalEnv(dns_.server());
};

TEST_F(NetworkToolsTest, PingCountsRepliesOnLoopback) {
  auto r = tools::Ping(env_, "web.test");
  ASSERT_TRUE(r) << r.error().message
                 << " (the test network namespace must set net.ipv4.ping_group_range)";
  EXPECT_EQ(At(*r, "address").asText(), "127.0.0.1");
  EXPECT_EQ(At(*r, "sent").asNumber(), 4);
  EXPECT_EQ(At(*r, "received").asNumber(), 4);
  EXPECT_EQ(At(*r, "loss_percent").asNumber(), 0);
  EXPECT_LE(At(*r, "min_ms").asNumber(), At(*r, "avg_ms").asNumber());
  EXPECT_LE(At(*r, "avg_ms").asNumber(), At(*r, "max_ms").asNumber());
  EXPECT_EQ(At(*r, "replies").asList().size(), 4u);
}

TEST_F(NetworkToolsTest, TracerouteReachesLoopbackInOneHopAndNamesIt) {
  auto r = tools::Traceroute(env_, "127.0.0.1");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(At(*r, "reached").asBool()) << At(*r, "verdict").asText();
  const auto& hops = At(*r, "hops").asList();
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(At(hops[0], "address").asText(), "127.0.0.1");
  EXPECT_EQ(At(hops[0], "name").asText(), "localhost.test");
  // Each probe's port-unreachable answer queues an error on the socket; the
  // next probe must still go out and be answered.
  const auto& times = At(hops[0], "times_ms").asList();
  ASSERT_EQ(times.size(), 3u);
  for (const auto& t : times) EXPECT_EQ(t.kind(), wire::Value::Kind::kNumber);
}

TEST_F(NetworkToolsTest, TcpConnectOpenClosedAndTls) {
  testnet::WebServer web;
  testnet::TlsWebServer tls;
  const int closed = testnet::ClosedPort();
  struct Case {
    std::string input;
    const char* state;
    bool tls;
  };
  const Case cases[] = {
      {"web.test:" + std::to_string(web.port()), "open", false},
      {"https://web.test:" + std::to_string(tls.port()) + "/", "open", true},
      {"127.0.0.1:" + std::to_string(closed), "closed", false},
  };
  for (const Case& c : cases) {
    auto r = tools::TcpConnect(env_, c.input);
    ASSERT_TRUE(r) << c.input << ": " << r.error().message;
    EXPECT_EQ(At(*r, "state").asText(), c.state) << c.input;
    if (std::string(c.state) == "open") {
      EXPECT_EQ(At(At(*r, "tls"), "offered").asBool(), c.tls) << c.input;
    }
  }
  // A server that speaks first: its first line, control characters escaped.
  Greeter smtp("220 mx.test ESMTP\x07ready\r\n250 more\r\n");
  auto greeted = tools::TcpConnect(env_, "127.0.0.1:" + std::to_string(smtp.port()));
  ASSERT_TRUE(greeted) << greeted.error().message;
  EXPECT_EQ(At(*greeted, "banner").asText(), "220 mx.test ESMTP\\x07ready");
  EXPECT_FALSE(At(At(*greeted, "tls"), "offered").asBool());
}

TEST_F(NetworkToolsTest, PortScanReportsOpenAndClosedPorts) {
  testnet::WebServer web;
  const int closed = testnet::ClosedPort();
  const std::string ports = std::to_string(web.port()) + "," + std::to_string(closed);
  for (const std::string& input : {"web.test " + ports, "web.test:" + ports}) {
    auto r = tools::PortScan(env_, input);
    ASSERT_TRUE(r) << input << ": " << r.error().message;
    EXPECT_EQ(TextsOf(At(*r, "open_ports")), std::vector<std::string>{std::to_string(web.port())});
    const auto& list = At(*r, "ports").asList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(At(list[1], "state").asText(), "closed");
    EXPECT_EQ(At(*r, "ports_scanned").asNumber(), 2);
  }
  // The common ports when none are given.
  auto common = tools::PortScan(env_, "127.0.0.1");
  ASSERT_TRUE(common) << common.error().message;
  EXPECT_GE(At(*common, "ports_scanned").asNumber(), 25);
}

TEST_F(NetworkToolsTest, MtuPathFindsTheLoopbackMtu) {
  auto r = tools::MtuPath(env_, "127.0.0.1");
  ASSERT_TRUE(r) << r.error().message;
  const double route = At(*r, "route_mtu").asNumber();
  ASSERT_GT(route, 0);
  EXPECT_EQ(At(*r, "path_mtu").asNumber(), std::min(route, 65535.0));
  EXPECT_EQ(At(*r, "status").asText(), "pass");
}

TEST_F(NetworkToolsTest, Ipv6ReadinessJudgesNameServersMailAndTheWebHost) {
  V6Listener listener;
  if (!listener.ok()) GTEST_SKIP() << "no IPv6 loopback in this network namespace";
  auto r = tools::Ipv6Readiness(env_, "v6.test:" + std::to_string(listener.port()));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(At(*r, "verdict").asText(), "partly ready");
  EXPECT_EQ(At(*r, "status").asText(), "warn");
  EXPECT_TRUE(At(At(*r, "web_connect"), "connected").asBool());
  EXPECT_EQ(TextsOf(At(*r, "missing")), std::vector<std::string>{"1 of 1 mail host without AAAA"});
  EXPECT_TRUE(At(At(*r, "name_servers").asList()[0], "ipv6").asBool());

  auto v4 = tools::Ipv6Readiness(env_, "v4.test");
  ASSERT_TRUE(v4) << v4.error().message;
  EXPECT_EQ(At(*v4, "verdict").asText(), "not ready");
  EXPECT_EQ(At(*v4, "status").asText(), "fail");
  EXPECT_FALSE(At(At(*v4, "web_connect"), "connected").asBool());

  // A name below the apex is served by its zone's name servers.
  auto www = tools::Ipv6Readiness(env_, "www.v6.test:" + std::to_string(listener.port()));
  ASSERT_TRUE(www) << www.error().message;
  EXPECT_EQ(At(*www, "zone").asText(), "v6.test");
  EXPECT_EQ(TextsOf(At(*www, "missing")), std::vector<std::string>{});
  EXPECT_EQ(At(*www, "verdict").asText(), "ready");
  EXPECT_EQ(At(*www, "status").asText(), "pass");
  ASSERT_EQ(At(*www, "name_servers").asList().size(), 1u);

  // ::ffff:127.0.0.1 is IPv4 written as IPv6: no IPv6 at all.
  auto mapped = tools::Ipv6Readiness(env_, "mapped.v4.test");
  ASSERT_TRUE(mapped) << mapped.error().message;
  EXPECT_EQ(At(*mapped, "verdict").asText(), "not ready");
  EXPECT_FALSE(At(At(*mapped, "web"), "ipv6").asBool());
  EXPECT_EQ(TextsOf(At(At(*mapped, "web"), "ipv4_mapped_aaaa")),
            std::vector<std::string>{"::ffff:127.0.0.1"});
}

// Larger packets that vanish without a "too big" answer, where smaller ones
// pass, are a black hole; an answered refusal or plain loss of all is not.
TEST(MtuBlackHole, NamedOnlyWhenLargerProbesVanishSilently) {
  using tools::MtuProbe;
  struct Case {
    std::vector<MtuProbe> probes;
    std::size_t largestPassed;
    std::optional<std::size_t> hole;
  };
  const Case cases[] = {
      {{{1500, false, true}, {1280, true, false}, {1390, false, true}, {1335, true, false}},
       1335,
       1390},
      {{{1500, false, false}, {1400, true, false}}, 1400, std::nullopt},  // "too big" came back
      {{{1500, false, true}, {68, false, true}}, 0, std::nullopt},        // nothing passed
      {{{1500, true, false}}, 1500, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tools::BlackHoleSize(c.probes, c.largestPassed), c.hole);
}

// Without --allow-private, loopback and private targets are refused before a packet leaves.
TEST_F(NetworkToolsTest, EveryProbeRefusesInternalTargetsInProduction) {
  Env prod = env_;
  prod.egress = egress::Policy{};
  struct Case {
    tools::ToolFn fn;
    const char* input;
  };
  const Case cases[] = {{&tools::Ping, "127.0.0.1"},
                        {&tools::Traceroute, "private.test"},
                        {&tools::TcpConnect, "web.test:80"},
                        {&tools::PortScan, "10.0.0.1 22"},
                        {&tools::MtuPath, "127.0.0.1"}};
  for (const Case& c : cases) {
    auto r = c.fn(prod, c.input);
    ASSERT_FALSE(r) << c.input;
    EXPECT_TRUE(egress::IsRefusal(r.error())) << r.error().message;
  }
}

}  // namespace
