// Clients that abuse the service while another one measures, all on
// 127.0.0.1:
//   service_abuse_client abandon PORT RUNS
//     sends RUNS website-headers runs from 127.0.0.2 against a server of its
//     own that never answers, each connection closed at once, then times 50
//     dns-lookup runs from 127.0.0.3; prints how many abandoned runs reached
//     the silent server and the lookups' p50, p99 and max.
//   service_abuse_client shed PORT TOKEN SLOW ATTEMPTS
//     holds SLOW slow-header connections from 127.0.0.1 (each reopened when
//     the service closes it) and makes ATTEMPTS unauthenticated event-stream
//     requests from 127.0.1.x, while timing 200 health requests with TOKEN
//     from 127.0.0.1, each on a new connection; prints their p50, p99, max
//     and how many got no 200.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "connect_from.h"

namespace {

using Clock = std::chrono::steady_clock;

// One request on a new connection; the reply's status (0: none).
int statusOf(const std::string& source, int port, const std::string& request) {
  const int fd = benchnet::ConnectFrom(source, port);
  if (fd < 0) return 0;
  int status = 0;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size())) {
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char buf[4096];
    while (reply.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      reply.append(buf, static_cast<std::size_t>(n));
    }
    if (reply.starts_with("HTTP/1.1 ")) status = std::atoi(reply.c_str() + 9);
  }
  close(fd);
  return status;
}

std::string post(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

struct Timings {
  std::vector<double> ms;
  int failed = 0;
  void print(const char* what) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
      return ms.empty() ? 0.0
                        : ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
    };
    std::printf("%s: n=%zu p50=%.1f ms p99=%.1f ms max=%.1f ms not-200=%d\n", what, ms.size(),
                at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back(), failed);
  }
};

// Accepts and never answers; counts what it accepted.
struct Silent {
  int listener = -1;
  int port = 0;
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  std::thread thread;
  std::vector<int> held;

  Silent() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4096);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      while (!stop) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept(listener, nullptr, nullptr);
        if (fd >= 0) {
          ++accepted;
          held.push_back(fd);
        }
      }
    });
  }
  ~Silent() {
    stop = true;
    thread.join();
    for (int fd : held) close(fd);
    close(listener);
  }
};

int abandon(int port, int runs) {
  Silent silent;
  const std::string slow =
      post("/api/v1/tools/website-headers/run",
           R"({"target":"http://127.0.0.1:)" + std::to_string(silent.port) + R"(/"})");
  int sent = 0;
  for (int i = 0; i < runs; ++i) {
    const int fd = benchnet::ConnectFrom("127.0.0.2", port);
    if (fd < 0) continue;
    sent += send(fd, slow.data(), slow.size(), MSG_NOSIGNAL) > 0;
    close(fd);
  }
  const std::string lookup = post("/api/v1/tools/dns-lookup/run", R"({"domain":"bench.example"})");
  Timings t;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    const int status = statusOf("127.0.0.3", port, lookup);
    t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    t.failed += status != 200;
  }
  std::printf("abandoned runs sent=%d reached the silent server=%d\n", sent,
              silent.accepted.load());
  t.print("another client's dns-lookup");
  return 0;
}

int shed(int port, const std::string& token, int slowCount, int attempts) {
  std::atomic<bool> stop{false};
  std::atomic<int> reopened{0};
  std::thread slow([&] {
    const std::string start = "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    std::vector<int> fds;
    while (!stop) {
      while (static_cast<int>(fds.size()) < slowCount) {
        const int fd = benchnet::ConnectFrom("127.0.0.1", port);
        if (fd < 0) break;
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
      }
      std::vector<pollfd> p;
      for (int fd : fds) p.push_back({fd, POLLIN, 0});
      poll(p.data(), p.size(), 20);
      std::vector<int> kept;
      for (const pollfd& e : p) {
        if (e.revents) {
          close(e.fd);
          ++reopened;
        } else {
          kept.push_back(e.fd);
        }
      }
      fds = std::move(kept);
    }
    for (int fd : fds) close(fd);
  });
  std::atomic<int> next{0}, refused{0};
  std::vector<std::thread> streams;
  for (int t = 0; t < 16; ++t) {
    streams.emplace_back([&, t] {
      for (int i; (i = next++) < attempts;) {
        const std::string source = "127.0.1." + std::to_string(2 + (t * 13 + i) % 200);
        refused +=
            statusOf(source, port,
                     "GET /api/v1/reports/none/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") == 401;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the slow ones in place
  const std::string health =
      "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
      "Bearer " +
      token + "\r\nConnection: close\r\n\r\n";
  Timings t;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    const int status = statusOf("127.0.0.1", port, health);
    t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    t.failed += status != 200;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (auto& s : streams) s.join();
  stop = true;
  slow.join();
  std::printf(
      "slow-header connections=%d closed by the service and reopened=%d; stream "
      "attempts=%d refused with 401=%d\n",
      slowCount, reopened.load(), attempts, refused.load());
  t.print("health with the token from 127.0.0.1");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "abandon") {
    return abandon(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
  }
  if (args.size() == 5 && args[0] == "shed") {
    return shed(std::atoi(args[1].c_str()), args[2], std::atoi(args[3].c_str()),
                std::atoi(args[4].c_str()));
  }
  std::fprintf(stderr,
               "usage: service_abuse_client abandon PORT RUNS\n"
               "       service_abuse_client shed PORT TOKEN SLOW ATTEMPTS\n");
  return 2;
}
