#include "service/store/database.h"

namespace service::store {

Pool::Pool(Opener open, std::size_t size) : opener_(std::move(open)), size_(size == 0 ? 1 : size) {}

wire::Expected<Lease> Pool::Acquire() {
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return closed_ || !idle_.empty() || openCount_ < size_; });
  if (closed_) return wire::Fail("the report store is closed");
  const auto back = [this](std::unique_ptr<Connection> c) { giveBack(std::move(c)); };
  if (!idle_.empty()) {
    std::unique_ptr<Connection> c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(std::move(c), back);
  }
  ++openCount_;
  lock.unlock();
  auto opened = opener_();
  if (!opened) {
    lock.lock();
    --openCount_;
    freed_.notify_one();
    return std::unexpected(opened.error());
  }
  return Lease(std::move(*opened), back);
}

void Pool::giveBack(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mu_);
  if (closed_ || !c->Healthy()) {
    --openCount_;
  } else {
    idle_.push_back(std::move(c));
  }
  freed_.notify_one();
}

void Pool::Close() {
  std::vector<std::unique_ptr<Connection>> idle;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    idle.swap(idle_);
    openCount_ -= idle.size();
  }
  freed_.notify_all();
}

wire::Expected<std::vector<Result>> RunAll(Connection& c, std::span<const Call> calls) {
  std::vector<Result> out;
  out.reserve(calls.size());
  for (const Call& call : calls) {
    auto r = c.Run(*call.statement, call.params);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace service::store
