// The listener and its caps: binds, accepts, admits each connection by the
// total and per-peer counts, and stops. The connections' coroutines live in
// request_loop.cpp and stream_loop.cpp.

#include "service/http/server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "service/http/server_impl.h"

namespace service::http {
namespace {

// Stop gives requests under way this long before it closes their connections.
constexpr std::chrono::milliseconds kStopGrace{1000};
constexpr int kListenBacklog = 1024;
// Descriptors beyond the connections: listeners, resolver sockets, tool runs.
constexpr rlim_t kSpareFiles = 256;
// Out of descriptors, the accept loop pauses this long instead of spinning.
constexpr std::chrono::milliseconds kAcceptRetry{100};

// Raises the soft open-file limit to fit every connection the limits allow.
void raiseFileLimit(const HttpLimits& limits) {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  const rlim_t want = static_cast<rlim_t>(limits.maxConnections) + kSpareFiles;
  if (rl.rlim_cur >= want) return;
  rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? want : std::min(want, rl.rlim_max);
  setrlimit(RLIMIT_NOFILE, &rl);
  if (rl.rlim_cur < want) {
    std::fprintf(stderr,
                 "velmora-service: the open-file limit (%llu) leaves room for fewer than "
                 "--max-connections %zu connections\n",
                 static_cast<unsigned long long>(rl.rlim_cur), limits.maxConnections);
  }
}

std::string peerKey(const Tcp::socket& socket) {
  error_code ec;
  const Tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return "?";
  asio::ip::address a = peer.address();
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  }
  return a.to_string();
}

}  // namespace

Task<void> Server::Impl::acceptLoop() {
  asio::steady_timer pause(acceptStrand);
  while (acceptor.is_open()) {
    error_code ec;
    Tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(nextLoop()), into(ec));
    if (ec) {
      if (!acceptor.is_open() || ec == asio::error::operation_aborted) co_return;
      // Out of descriptors (or memory): the pending connection waits in the
      // backlog until a connection ends.
      pause.expires_after(kAcceptRetry);
      co_await pause.async_wait(into(ec));
      continue;
    }
    std::string peer = peerKey(socket);
    auto ticket = count.Admit(peer);
    if (!ticket) {
      // At a cap the newcomer is kept when a connection that has not sent
      // its request head yet (slow or idle) can make room.
      if (!shed(peer, count.Reached(peer))) {
        error_code ignored;
        socket.close(ignored);
        continue;
      }
      ticket.emplace(count.AdmitOver(peer));
    }
    // Replies go out in one or two writes; without this a second write would
    // wait for the client's delayed ACK (about 40 ms).
    socket.set_option(Tcp::no_delay(true), ec);
    auto ex = socket.get_executor();
    if (tls) {
      auto c =
          std::make_shared<TlsConn>(std::move(*ticket), std::move(peer), std::move(socket), *tls);
      enlist(c);
      asio::co_spawn(ex, serve(std::move(c)), asio::detached);
    } else {
      auto c = std::make_shared<PlainConn>(std::move(*ticket), std::move(peer), std::move(socket));
      enlist(c);
      asio::co_spawn(ex, serve(std::move(c)), asio::detached);
    }
  }
}

void Server::Impl::enlist(const std::shared_ptr<Conn>& c) {
  std::lock_guard lock(liveMu);
  c->liveAt = live.insert(live.end(), c);
}

void Server::Impl::delist(Conn& c) {
  std::lock_guard lock(liveMu);
  live.erase(c.liveAt);
}

bool Server::Impl::shed(const std::string& peer, ConnectionCount::Cap cap) {
  if (cap == ConnectionCount::Cap::kNone) return false;
  std::lock_guard lock(liveMu);
  // Oldest first: a slow sender has had the longest to finish its head.
  for (const auto& weak : live) {
    auto c = weak.lock();
    if (!c || !c->headPending || c->authenticated || c->shed) continue;
    if (cap == ConnectionCount::Cap::kPeer && c->peer != peer) continue;
    c->shed = true;
    c->ForceClose();
    return true;
  }
  return false;
}

std::vector<std::shared_ptr<Conn>> Server::Impl::liveConnections() {
  std::vector<std::shared_ptr<Conn>> out;
  std::lock_guard lock(liveMu);
  for (const auto& weak : live) {
    if (auto c = weak.lock()) out.push_back(std::move(c));
  }
  return out;
}

bool Server::Impl::waitForNoConnections(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (count.open() > 0) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

Server::Server(const Config& config, const Exchange& exchange, reports::ReportStore& store)
    : impl_(std::make_unique<Impl>(config, exchange, store)) {}

Server::~Server() {
  Stop();
  if (impl_->ownLog) std::fclose(impl_->logTo);
}

wire::Expected<void> Server::Impl::openAccessLog() {
  const std::string& to = config.accessLog;
  if (!config.logRequests || to == "off") return {};
  if (to.empty() || to == "-") {
    logTo = to.empty() ? stderr : stdout;
    return {};
  }
  logTo = std::fopen(to.c_str(), "ae");
  if (!logTo) return wire::Fail("cannot open the access log " + to + ": " + std::strerror(errno));
  ownLog = true;
  return {};
}

wire::Expected<int> Server::Start() {
  Impl& s = *impl_;
  if (s.started) return wire::Fail("the server is already started");
  raiseFileLimit(s.config.limits);
  if (auto loaded = s.loadTls(); !loaded) return std::unexpected(loaded.error());
  if (auto opened = s.openAccessLog(); !opened) return std::unexpected(opened.error());

  const std::string where = s.config.host + ":" + std::to_string(s.config.port);
  error_code ec;
  const auto address =
      asio::ip::make_address(s.config.host == "localhost" ? "127.0.0.1" : s.config.host, ec);
  if (ec) return wire::Fail("cannot listen on " + where + ": not an IP address");
  const Tcp::endpoint endpoint(address, static_cast<unsigned short>(s.config.port));
  const auto fail = [&](const error_code& e) {
    return wire::Fail("cannot listen on " + where + ": " + e.message());
  };
  s.acceptor.open(endpoint.protocol(), ec);
  if (ec) return fail(ec);
  // Lets a restarted service bind at once; unlike SO_REUSEPORT, it never
  // lets a second service share the address.
  s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  s.acceptor.bind(endpoint, ec);
  if (ec) return fail(ec);
  s.acceptor.listen(kListenBacklog, ec);
  if (ec) return fail(ec);
  const int port = s.acceptor.local_endpoint(ec).port();

  asio::co_spawn(s.acceptStrand, s.acceptLoop(), asio::detached);
  for (const auto& loop : s.loops) {
    s.work.push_back(asio::make_work_guard(*loop));
    s.threads.emplace_back([&l = *loop] { l.run(); });
  }
  s.started = true;
  return port;
}

void Server::Stop() {
  Impl& s = *impl_;
  std::call_once(s.stopped, [&s] {
    if (!s.started) return;
    asio::post(s.acceptStrand, [&s] {
      error_code ignored;
      s.acceptor.close(ignored);
    });
    for (const auto& c : s.liveConnections()) c->Shutdown();
    if (!s.waitForNoConnections(kStopGrace)) {
      for (const auto& c : s.liveConnections()) c->ForceClose();
      s.waitForNoConnections(kStopGrace / 4);
    }
    s.work.clear();
    for (const auto& loop : s.loops) loop->stop();
    for (auto& t : s.threads) t.join();
    s.tools.stop();
    s.tools.join();
    s.storePool.stop();
    s.storePool.join();
  });
}

}  // namespace service::http
