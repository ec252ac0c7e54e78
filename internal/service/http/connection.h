#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

#include "service/http/beast_base.h"
#include "service/http/connection_count.h"

namespace service::http {

// The parts of a connection that do not depend on its stream. Its members
// are touched on its strand only.
class Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(const asio::any_io_executor& ex, ConnectionCount::Ticket ticket, std::string peerKey)
      : watchdog(ex), wake(ex), peer(std::move(peerKey)), ticket_(std::move(ticket)) {
    watchdog.expires_at(Clock::time_point::max());
  }
  virtual ~Conn() = default;
  virtual Tcp::socket& socket() = 0;

  // The next deadline the watchdog enforces (max: none).
  void setDeadline(Clock::time_point d) {
    expired = false;
    deadline = d;
    if (d < watchdog.expiry()) watchdog.expires_at(d);
  }

  // From any thread: end a wait for a request's bytes (an idle connection,
  // a slow sender) or a stream's sleep; a request being handled finishes.
  // No further request is read.
  void Shutdown() {
    asio::post(watchdog.get_executor(), [self = shared_from_this()] {
      self->stopping = true;
      error_code ignored;
      if (self->reading) self->socket().cancel(ignored);
      if (self->waiting) self->wake.cancel();
    });
  }

  // From any thread: close at once.
  void ForceClose() {
    asio::post(watchdog.get_executor(), [self = shared_from_this()] {
      error_code ignored;
      self->socket().close(ignored);
    });
  }

  void Close() {
    open = false;
    watchdog.cancel();
    wake.cancel();
    error_code ignored;
    socket().close(ignored);
  }

  asio::steady_timer watchdog;
  asio::steady_timer wake;  // an event stream sleeps on it
  Clock::time_point deadline = Clock::time_point::max();
  bool open = true;
  bool expired = false;     // the watchdog cancelled the socket
  bool reading = false;     // waiting for bytes of a request
  bool waiting = false;     // an event stream waiting for news
  bool woken = false;       // the store reported news since the stream last looked
  bool stopping = false;    // the server is stopping
  bool clientGone = false;  // a read beside a tool run or a stream met the end

  // Read by the accept loop when a cap is reached (see Server::Impl::shed).
  const std::string peer;                           // the peer's address
  std::atomic<bool> headPending{true};              // waiting for (or reading) a request head
  std::atomic<bool> authenticated{false};           // sent a complete request the token let in
  std::atomic<bool> shed{false};                    // chosen to be closed for a newcomer
  std::list<std::weak_ptr<Conn>>::iterator liveAt;  // its place in the server's list

 private:
  ConnectionCount::Ticket ticket_;
};

template <class Stream>
class StreamConn final : public Conn {
 public:
  template <class... Args>
  StreamConn(ConnectionCount::Ticket ticket, std::string peer, Tcp::socket socket, Args&... args)
      : Conn(socket.get_executor(), std::move(ticket), std::move(peer)),
        stream(std::move(socket), args...) {}

  Tcp::socket& socket() override {
    if constexpr (std::is_same_v<Stream, Tcp::socket>) {
      return stream;
    } else {
      return stream.next_layer();
    }
  }

  Stream stream;
};

using PlainConn = StreamConn<Tcp::socket>;
using TlsStream = asio::ssl::stream<Tcp::socket>;
using TlsConn = StreamConn<TlsStream>;

// Cancels the connection's socket whenever its deadline passes.
Task<void> watch(std::shared_ptr<Conn> c);

}  // namespace service::http
