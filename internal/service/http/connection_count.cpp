#include "service/http/connection_count.h"

#include <utility>

namespace service::http {

ConnectionCount::ConnectionCount(std::size_t maxTotal, std::size_t maxPerPeer)
    : maxTotal_(maxTotal), maxPerPeer_(maxPerPeer) {}

ConnectionCount::Ticket::Ticket(Ticket&& other) noexcept
    : count_(std::exchange(other.count_, nullptr)), peer_(std::move(other.peer_)) {}

ConnectionCount::Ticket::~Ticket() {
  if (count_) count_->release(peer_);
}

std::optional<ConnectionCount::Ticket> ConnectionCount::Admit(std::string peer) {
  std::lock_guard lock(mu_);
  if (total_ >= maxTotal_) return std::nullopt;
  std::size_t& n = byPeer_[peer];
  if (n >= maxPerPeer_) return std::nullopt;
  ++n;
  ++total_;
  return Ticket(this, std::move(peer));
}

ConnectionCount::Cap ConnectionCount::Reached(const std::string& peer) const {
  std::lock_guard lock(mu_);
  const auto it = byPeer_.find(peer);
  if (it != byPeer_.end() && it->second >= maxPerPeer_) return Cap::kPeer;
  if (total_ >= maxTotal_) return Cap::kTotal;
  return Cap::kNone;
}

ConnectionCount::Ticket ConnectionCount::AdmitOver(std::string peer) {
  std::lock_guard lock(mu_);
  ++byPeer_[peer];
  ++total_;
  return Ticket(this, std::move(peer));
}

void ConnectionCount::release(const std::string& peer) {
  std::lock_guard lock(mu_);
  --total_;
  const auto it = byPeer_.find(peer);
  if (--it->second == 0) byPeer_.erase(it);
}

std::size_t ConnectionCount::open() const {
  std::lock_guard lock(mu_);
  return total_;
}

}  // namespace service::http
