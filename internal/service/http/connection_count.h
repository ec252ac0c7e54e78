#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace service::http {

// Counts the open connections, in all and per peer address, against their
// limits. Thread-safe.
class ConnectionCount {
 public:
  ConnectionCount(std::size_t maxTotal, std::size_t maxPerPeer);

  // Holds one admitted connection; releases it when destroyed.
  class Ticket {
   public:
    Ticket(Ticket&& other) noexcept;
    Ticket& operator=(Ticket&&) = delete;
    ~Ticket();

   private:
    friend class ConnectionCount;
    Ticket(ConnectionCount* count, std::string peer) : count_(count), peer_(std::move(peer)) {}
    ConnectionCount* count_;
    std::string peer_;
  };

  // A ticket for one more connection from `peer` (any text naming the peer's
  // address), or nullopt when the total or the peer's share is used up.
  std::optional<Ticket> Admit(std::string peer);

  // Which limit one more connection from `peer` would pass.
  enum class Cap { kNone, kTotal, kPeer };
  Cap Reached(const std::string& peer) const;

  // A ticket past the limits: for a connection admitted in place of one
  // that is being closed, so the count is back within them once it is.
  Ticket AdmitOver(std::string peer);

  std::size_t open() const;

 private:
  void release(const std::string& peer);

  const std::size_t maxTotal_;
  const std::size_t maxPerPeer_;
  mutable std::mutex mu_;
  std::size_t total_ = 0;                                // guarded by mu_
  std::unordered_map<std::string, std::size_t> byPeer_;  // guarded by mu_
};

}  // namespace service::http
