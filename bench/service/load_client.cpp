// Hostile and heavy clients for the service benchmark, all on 127.0.0.1:
//   service_load_client hold PORT STREAMS SLOW REPORTS
//     queues REPORTS reports, holds STREAMS event streams on them and SLOW
//     connections that send one header line every 2 s (and connect again when
//     the service closes them); prints "ready" once every stream has its
//     reply head, then holds them until killed.
//   service_load_client flood PORT ATTEMPTS
//     ATTEMPTS connections, 20 at a time, each sending a request line and then
//     10,000 header lines of 8 KB until the service stops reading; prints how
//     many got a reply.
// Connections come from 127.0.0.2 onwards, at most 250 per address, so the
// service's per-peer limit (256) holds for each.
// clang-format off
// Asio 1.18's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "connect_from.h"

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr int kPerAddress = 250;
constexpr auto kSlowPause = std::chrono::seconds(2);

auto into(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// The n-th source address of a group: 127.G.x.y from 127.G.0.2 on.
std::string sourceAddress(int group, int n) {
  const int host = 2 + n / kPerAddress;
  return "127." + std::to_string(group) + "." + std::to_string(host / 250) + "." +
         std::to_string(host % 250);
}

// Blocking: one request on a fresh connection, the whole reply.
std::string roundTrip(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      reply.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

std::string queueReport(int port, int i) {
  const std::string body =
      R"({"domain":"bench-)" + std::to_string(i) + R"(.example","profile":"full"})";
  const std::string reply =
      roundTrip(port,
                "POST /api/v1/reports HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                "Content-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
  const std::size_t at = reply.find("\"id\":\"");
  if (at == std::string::npos) return "";
  return reply.substr(at + 6, reply.find('"', at + 6) - at - 6);
}

struct Counts {
  std::atomic<int> ready{0};
  std::atomic<int> lost{0};
  std::atomic<int> slowClosed{0};
};

asio::awaitable<bool> connectFrom(Tcp::socket& s, const std::string& source, int port) {
  error_code ec;
  s.open(Tcp::v4(), ec);
  s.bind({asio::ip::make_address(source), 0}, ec);
  if (ec) co_return false;
  co_await s.async_connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
                           into(ec));
  co_return !ec;
}

asio::awaitable<void> holdStream(int port, std::string source, std::string id, Counts& counts) {
  Tcp::socket s(co_await asio::this_coro::executor);
  if (!co_await connectFrom(s, source, port)) {
    ++counts.lost;
    co_return;
  }
  const std::string request =
      "GET /api/v1/reports/" + id + "/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  error_code ec;
  co_await asio::async_write(s, asio::buffer(request), into(ec));
  std::string head;
  char buf[2048];
  bool counted = false;
  while (true) {
    const std::size_t n = co_await s.async_read_some(asio::buffer(buf), into(ec));
    if (ec) break;
    if (!counted) {
      head.append(buf, n);
      if (head.find("\r\n\r\n") != std::string::npos) {
        counted = true;
        if (head.starts_with("HTTP/1.1 200")) ++counts.ready;
      }
    }
  }
  ++counts.lost;
}

asio::awaitable<void> holdSlow(int port, std::string source, Counts& counts) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer pause(ex);
  for (int round = 0;; ++round) {
    Tcp::socket s(ex);
    if (!co_await connectFrom(s, source, port)) {
      pause.expires_after(kSlowPause);
      co_await pause.async_wait(asio::use_awaitable);
      continue;
    }
    s.non_blocking(true);
    error_code ec;
    const std::string start = "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    co_await asio::async_write(s, asio::buffer(start), into(ec));
    for (int line = 0; !ec; ++line) {
      pause.expires_after(kSlowPause);
      co_await pause.async_wait(asio::use_awaitable);
      // Whatever came back (the 408) or an end of file: the service is done with us.
      char buf[512];
      error_code readEc;
      s.read_some(asio::buffer(buf), readEc);
      if (readEc != asio::error::would_block) break;
      const std::string field = "X-Slow-" + std::to_string(line) + ": 1\r\n";
      co_await asio::async_write(s, asio::buffer(field), into(ec));
    }
    ++counts.slowClosed;
  }
}

int hold(int port, int streams, int slow, int reports) {
  std::vector<std::string> ids;
  for (int i = 0; i < reports; ++i) {
    ids.push_back(queueReport(port, i));
    if (ids.back().empty()) {
      std::fprintf(stderr, "could not queue report %d\n", i);
      return 1;
    }
  }
  asio::io_context ioc(1);
  Counts counts;
  for (int i = 0; i < streams; ++i) {
    asio::co_spawn(
        ioc,
        holdStream(port, sourceAddress(0, i), ids[static_cast<std::size_t>(i % reports)], counts),
        asio::detached);
  }
  for (int i = 0; i < slow; ++i) {
    asio::co_spawn(ioc, holdSlow(port, sourceAddress(1, i), counts), asio::detached);
  }
  std::thread runner([&] { ioc.run(); });
  const auto start = std::chrono::steady_clock::now();
  while (counts.ready.load() + counts.lost.load() < streams &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("ready streams=%d lost=%d slow=%d\n", counts.ready.load(), counts.lost.load(), slow);
  std::fflush(stdout);
  while (true) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
    std::printf("holding streams=%d lost=%d slow-closed=%d\n",
                counts.ready.load() - counts.lost.load(), counts.lost.load(),
                counts.slowClosed.load());
    std::fflush(stdout);
  }
}

// One flood attempt; true when the service answered (431) before it closed.
bool floodOnce(int port, const std::string& source) {
  const int fd = benchnet::ConnectFrom(source, port);
  if (fd < 0) return false;
  const std::string start = "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string line = "X-Flood: " + std::string(8 * 1024 - 11, 'x') + "\r\n";
  bool ok = send(fd, start.data(), start.size(), MSG_NOSIGNAL) > 0;
  for (int i = 0; ok && i < 10'000; ++i) {
    ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  char buf[512];
  const bool answered = recv(fd, buf, sizeof buf, 0) > 0;
  close(fd);
  return answered;
}

int flood(int port, int attempts) {
  constexpr int kParallel = 20;
  std::atomic<int> next{0}, answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kParallel; ++t) {
    threads.emplace_back([&, t] {
      while (next++ < attempts) answered += floodOnce(port, sourceAddress(2, t));
    });
  }
  for (auto& t : threads) t.join();
  std::printf("flood attempts=%d answered=%d\n", attempts, answered.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 5 && args[0] == "hold") {
    return hold(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                std::atoi(args[4].c_str()));
  }
  if (args.size() == 3 && args[0] == "flood") {
    return flood(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
  }
  std::fprintf(stderr,
               "usage: service_load_client hold PORT STREAMS SLOW REPORTS\n"
               "       service_load_client flood PORT ATTEMPTS\n");
  return 2;
}
