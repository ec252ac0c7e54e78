#include "local_dns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace e2e {

namespace {

constexpr std::size_t kHeader = 12;
constexpr std::uint8_t kNxDomain = 3;

// The reply to `query` (of `length` bytes): its header and question with the
// response bit, recursion available and NXDOMAIN, and no records. Returns 0
// for a datagram that is no query.
std::size_t nxdomain(std::uint8_t* msg, std::size_t length) {
  if (length < kHeader || (msg[2] & 0x80) != 0) return 0;
  const unsigned questions = (msg[4] << 8) | msg[5];
  std::size_t end = kHeader;
  if (questions == 1) {
    while (end < length && msg[end] != 0) {
      if ((msg[end] & 0xC0) != 0) return 0;  // a query carries no compression
      end += 1 + msg[end];
    }
    end += 1 + 4;  // the root label, the type and the class
    if (end > length) return 0;
  }
  msg[2] = static_cast<std::uint8_t>(0x80 | (msg[2] & 0x79));  // QR, opcode and RD kept, AA/TC off
  msg[3] = static_cast<std::uint8_t>(0x80 | kNxDomain);        // RA, NXDOMAIN
  msg[4] = 0;
  msg[5] = questions == 1 ? 1 : 0;
  std::memset(msg + 6, 0, 6);  // no answer, authority or additional records
  return end;
}

}  // namespace

std::expected<std::unique_ptr<LocalDns>, std::string> LocalDns::Start() {
  std::unique_ptr<LocalDns> dns(new LocalDns);
  dns->fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (dns->fd_ < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (bind(dns->fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(dns->fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    return std::unexpected(std::string("bind: ") + std::strerror(errno));
  }
  dns->port_ = ntohs(addr.sin_port);
  dns->thread_ = std::thread([raw = dns.get()] { raw->serve(); });
  return dns;
}

LocalDns::~LocalDns() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

std::string LocalDns::address() const { return "127.0.0.1:" + std::to_string(port_); }

void LocalDns::serve() {
  std::uint8_t msg[4096];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // Short, so the destructor is not kept waiting.
    if (poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n =
        recvfrom(fd_, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n <= 0) continue;
    if (const std::size_t reply = nxdomain(msg, static_cast<std::size_t>(n)); reply > 0) {
      sendto(fd_, msg, reply, 0, reinterpret_cast<sockaddr*>(&from), fromSize);
      ++answered_;
    }
  }
}

}  // namespace e2e
