#include "service/tools/network/icmp_echo.h"

#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "service/tools/net_names.h"
#include "service/tools/targets.h"

namespace service::tools {
namespace {

constexpr std::uint8_t kEchoRequest4 = 8, kEchoReply4 = 0;
constexpr std::uint8_t kEchoRequest6 = 128, kEchoReply6 = 129;

}  // namespace

wire::Expected<IcmpEcho> IcmpEcho::Open(const egress::Address& to) {
  const int family = to.v6 ? AF_INET6 : AF_INET;
  const int protocol = to.v6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  Fd fd(socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol));
  if (!fd.valid()) {
    const int e = errno;
    if (e == EACCES || e == EPERM || e == EPROTONOSUPPORT) {
      return wire::Fail(wire::ErrorKind::kRefused,
                        "this system does not let the service send ICMP echo: its group is "
                        "outside net.ipv4.ping_group_range (" +
                            std::string(std::strerror(e)) + ")");
    }
    return wire::Fail(std::string("ICMP socket: ") + std::strerror(e));
  }
  const int on = 1;
  if (to.v6) {
    setsockopt(fd.get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
  } else {
    setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  }
  socklen_t len = 0;
  const sockaddr_storage ss = ToSockaddr(to, 0, len);
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&ss), len) != 0) {
    return wire::Fail(wire::ErrorKind::kTransport,
                      "ICMP socket to " + to.text() + ": " + std::strerror(errno));
  }
  return IcmpEcho(std::move(fd), to.v6);
}

void IcmpEcho::ProbeMtu() {
  if (v6_) {
    const int v = IPV6_PMTUDISC_PROBE;
    setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_MTU_DISCOVER, &v, sizeof v);
  } else {
    const int v = IP_PMTUDISC_PROBE;
    setsockopt(fd_.get(), IPPROTO_IP, IP_MTU_DISCOVER, &v, sizeof v);
  }
}

int IcmpEcho::RouteMtu() const {
  int mtu = 0;
  socklen_t len = sizeof mtu;
  if (v6_) {
    getsockopt(fd_.get(), IPPROTO_IPV6, IPV6_MTU, &mtu, &len);
  } else {
    getsockopt(fd_.get(), IPPROTO_IP, IP_MTU, &mtu, &len);
  }
  return mtu;
}

bool IcmpEcho::readError(Outcome& out) {
  const auto q = ReadQueuedError(fd_.get());
  if (!q) return false;
  const std::string who = q->from ? q->from->text() : "this host";
  if (q->error == EMSGSIZE) {
    out.kind = Outcome::Kind::kTooBig;
    out.mtu = static_cast<int>(q->info);
    out.detail = who + " asks for packets of at most " + std::to_string(q->info) + " bytes";
  } else {
    out.kind = Outcome::Kind::kUnreachable;
    out.detail = who + ": " + std::strerror(q->error);
  }
  return true;
}

IcmpEcho::Outcome IcmpEcho::Echo(std::uint16_t seq, std::size_t packetSize,
                                 std::chrono::milliseconds wait) {
  Outcome out;
  const std::size_t payload = packetSize > HeaderSize() ? packetSize - HeaderSize() : 0;
  std::vector<unsigned char> packet(8 + payload, 0x5a);
  packet[0] = v6_ ? kEchoRequest6 : kEchoRequest4;
  packet[1] = 0;
  packet[2] = packet[3] = 0;  // the kernel fills in the checksum and the identifier
  packet[4] = packet[5] = 0;
  packet[6] = static_cast<unsigned char>(seq >> 8);
  packet[7] = static_cast<unsigned char>(seq & 0xff);
  const auto start = std::chrono::steady_clock::now();
  if (send(fd_.get(), packet.data(), packet.size(), 0) < 0) {
    const int e = errno;
    if (e == EMSGSIZE) {
      out.kind = Outcome::Kind::kTooBig;
      out.mtu = RouteMtu();
      out.detail = "larger than this host's route MTU of " + std::to_string(out.mtu);
      return out;
    }
    if (readError(out)) return out;
    out.kind = Outcome::Kind::kError;
    out.detail = std::string("send: ") + std::strerror(e);
    return out;
  }
  std::vector<unsigned char> reply(packet.size() + 64);
  const auto deadline = start + wait;
  while (true) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      out.kind = Outcome::Kind::kSilent;
      return out;
    }
    pollfd p{fd_.get(), POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) {
      out.kind = Outcome::Kind::kError;
      out.detail = std::string("poll: ") + std::strerror(errno);
      return out;
    }
    if (n <= 0) continue;
    if (p.revents & POLLERR) {
      if (readError(out)) {
        out.millis = MillisSince(start);
        return out;
      }
      continue;
    }
    const ssize_t got = recv(fd_.get(), reply.data(), reply.size(), 0);
    if (got < 8) continue;
    const bool isReply = reply[0] == (v6_ ? kEchoReply6 : kEchoReply4);
    const std::uint16_t gotSeq = static_cast<std::uint16_t>((reply[6] << 8) | reply[7]);
    if (isReply && gotSeq == seq) {
      out.kind = Outcome::Kind::kReply;
      out.millis = MillisSince(start);
      return out;
    }
  }
}

}  // namespace service::tools
