#include "context/context.h"

#include <algorithm>
#include <mutex>

namespace context {

struct Context::State {
  struct ParentStopped {
    const State* self;
    void operator()() const {
      auto [why, at] = self->parent->ending();
      self->end(why.value_or(Reason::kCanceled), at);
    }
  };

  // Member order matters: the parent callback may run inside the constructor
  // (parent already ended), so everything it touches is built before it.
  mutable std::stop_source source;
  std::optional<Clock::time_point> deadline;
  mutable std::mutex mu;
  mutable std::optional<Reason> reason;  // under mu; empty while running
  mutable Clock::time_point endedAt;     // under mu, once reason is set
  // Read for its reason when its cancellation reaches us; also keeps the
  // chain of ancestors alive as long as a descendant is.
  std::shared_ptr<const State> parent;
  // Deregistered from the parent's stop state when this state dies; the stop
  // state is shared, so this is safe whichever of the two goes first.
  std::optional<std::stop_callback<ParentStopped>> onParentStop;

  // The root: a source without stop state, so its token can never be signalled.
  State() : source(std::nostopstate) {}

  State(std::shared_ptr<const State> p, std::optional<Clock::time_point> own)
      : parent(std::move(p)) {
    deadline = parent->deadline;
    if (own) deadline = deadline ? std::min(*deadline, *own) : *own;
    std::stop_token parentToken = parent->source.get_token();
    if (parentToken.stop_possible())
      onParentStop.emplace(std::move(parentToken), ParentStopped{this});
  }

  std::pair<std::optional<Reason>, Clock::time_point> ending() const {
    std::lock_guard lock(mu);
    return {reason, endedAt};
  }

  // Ends this context at time `at` unless it has ended already. A deadline
  // at or before `at` came first, so it wins over the cancellation.
  void end(Reason why, Clock::time_point at) const {
    {
      std::lock_guard lock(mu);
      if (reason) return;
      reason = deadline && *deadline <= at ? Reason::kDeadlineExceeded : why;
      endedAt = at;
    }
    // After the reason is set, so whoever sees the token signalled also sees
    // the reason; outside the lock, since children's callbacks read it.
    source.request_stop();
  }
};

Context Context::Background() {
  // One shared root: it holds nothing that changes.
  static const std::shared_ptr<const State> kRoot = std::make_shared<const State>();
  return Context(kRoot);
}

std::stop_token Context::token() const { return state_->source.get_token(); }

std::optional<Clock::time_point> Context::deadline() const { return state_->deadline; }

std::optional<Reason> Context::reason() const {
  auto [why, at] = state_->ending();
  if (why) return why;
  if (state_->deadline && Clock::now() >= *state_->deadline) return Reason::kDeadlineExceeded;
  return std::nullopt;
}

std::optional<std::string_view> Context::err() const {
  if (auto why = reason()) return ReasonText(*why);
  return std::nullopt;
}

void CancelFunc::operator()() const {
  if (state_) state_->end(Reason::kCanceled, Clock::now());
}

std::pair<Context, CancelFunc> WithCancel(const Context& parent) {
  auto state = std::make_shared<const Context::State>(parent.state_, std::nullopt);
  return {Context(state), CancelFunc(state)};
}

std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline) {
  auto state = std::make_shared<const Context::State>(parent.state_, deadline);
  return {Context(state), CancelFunc(state)};
}

}  // namespace context
