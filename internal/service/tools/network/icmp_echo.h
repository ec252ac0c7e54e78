#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/net/egress/address.h"
#include "service/tools/net_names.h"
#include "service/tools/network/sockets.h"
#include "wire/error.h"

namespace service::tools {

// An unprivileged ICMP echo socket (Linux "ping" socket) connected to one
// checked address. The system allows it only to processes whose group is
// within net.ipv4.ping_group_range; elsewhere Open fails (kRefused) with a
// sentence saying so.
class IcmpEcho {
 public:
  static wire::Expected<IcmpEcho> Open(const egress::Address& to);

  // Sets the don't-fragment flag and ignores the cached path MTU, so that
  // a probe of a given size either passes whole or is refused.
  void ProbeMtu();
  // The MTU of the route towards the address, as the system knows it.
  int RouteMtu() const;

  // What became of one echo request.
  struct Outcome {
    enum class Kind { kReply, kTooBig, kUnreachable, kSilent, kError };
    Kind kind = Kind::kSilent;
    double millis = 0;
    int mtu = 0;         // kTooBig: the MTU the sender or a router named
    std::string detail;  // kUnreachable, kError: who said what
  };
  // Sends request `seq` with a packet of `packetSize` bytes (IP header
  // included) and waits up to `wait` for its reply.
  Outcome Echo(std::uint16_t seq, std::size_t packetSize, std::chrono::milliseconds wait);

  // The IP and ICMP header bytes of one packet.
  std::size_t HeaderSize() const { return v6_ ? 48 : 28; }

 private:
  IcmpEcho(Fd fd, bool v6) : fd_(std::move(fd)), v6_(v6) {}
  // Reads one queued error; true when it concerned the address.
  bool readError(Outcome& out);

  Fd fd_;
  bool v6_ = false;
};

}  // namespace service::tools
