#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>

namespace context {

using Clock = std::chrono::steady_clock;

// Why a context ended, and the words for it.
enum class Reason { kCanceled, kDeadlineExceeded };
inline constexpr std::string_view kCanceled = "context canceled";
inline constexpr std::string_view kDeadlineExceeded = "context deadline exceeded";

// "context canceled" or "context deadline exceeded". Any thread.
constexpr std::string_view ReasonText(Reason reason) {
  return reason == Reason::kDeadlineExceeded ? kDeadlineExceeded : kCanceled;
}

// A cheap, copyable handle on a cancellation signal with an optional
// deadline. A child ends when its parent ends, when its cancel function is
// called, or when its deadline passes. Any thread may read a context.
//
// A deadline does not fire a callback by itself: code that waits must wait
// on both the stop token and deadline() (the client's poll timeout does).
class Context {
 public:
  // The root context: never ends, no deadline.
  static Context Background();

  // Signalled when the context is cancelled (directly or through a parent).
  // Not signalled when only the deadline has passed.
  std::stop_token token() const;

  // The nearest deadline of this context and its ancestors, if any.
  std::optional<Clock::time_point> deadline() const;

  // Empty while the context runs; why it ended once it has (cancellation
  // that happened first wins).
  std::optional<Reason> reason() const;

  // The words of reason(): kCanceled or kDeadlineExceeded, empty while running.
  std::optional<std::string_view> err() const;

  bool done() const { return err().has_value(); }

 private:
  struct State;
  explicit Context(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
  friend class CancelFunc;
  friend std::pair<Context, class CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, class CancelFunc> WithDeadline(const Context&, Clock::time_point);
};

// Cancels its context. Callable any number of times, from any thread; calls
// after the first have no effect. Copies cancel the same context.
class CancelFunc {
 public:
  CancelFunc() = default;  // cancels nothing
  void operator()() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  explicit CancelFunc(std::shared_ptr<const Context::State> state) : state_(std::move(state)) {}
  std::shared_ptr<const Context::State> state_;
  friend std::pair<Context, CancelFunc> WithCancel(const Context&);
  friend std::pair<Context, CancelFunc> WithDeadline(const Context&, Clock::time_point);
};

// A child of `parent` that ends when its cancel function is called. A child
// of an ended parent starts ended, with the parent's reason. The child keeps
// its ancestors' state alive; dropping it leaves nothing registered on them.
// Never fails; any thread may call it.
std::pair<Context, CancelFunc> WithCancel(const Context& parent);

// A child of `parent` that also ends at `deadline` (or its parent's earlier
// one). A deadline at or before the moment of a cancellation wins over it.
// Never fails; any thread may call it.
std::pair<Context, CancelFunc> WithDeadline(const Context& parent, Clock::time_point deadline);

inline std::pair<Context, CancelFunc> WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

}  // namespace context
