#include "context/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace context {
namespace {

using namespace std::chrono_literals;

// Why `ctx` ended, in words ("running" while it runs); its reason and its
// words agree (a deadline may pass between the two reads, never the other way).
std::string errText(const Context& ctx) {
  const std::optional<std::string_view> words = ctx.err();
  const std::optional<Reason> why = ctx.reason();
  if (words) {
    EXPECT_TRUE(why.has_value());
    if (why) {
      EXPECT_EQ(*words, ReasonText(*why));
    }
  }
  return std::string(words.value_or("running"));
}

TEST(Context, BackgroundNeverEnds) {
  Context bg = Context::Background();
  EXPECT_FALSE(bg.done());
  EXPECT_FALSE(bg.deadline());
  EXPECT_FALSE(bg.token().stop_possible());
  // A child of the root runs until cancelled.
  auto [child, cancel] = WithCancel(bg);
  EXPECT_FALSE(child.done());
  EXPECT_TRUE(child.token().stop_possible());
  EXPECT_FALSE(bg.done());
}

TEST(Context, CancelIsIdempotentAndSharedByCopies) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  Context copy = ctx;
  CancelFunc cancelCopy = cancel;
  int calls = 0;
  std::stop_callback cb(ctx.token(), [&] { ++calls; });
  cancelCopy();
  cancel();
  cancelCopy();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(errText(copy), kCanceled);
  EXPECT_TRUE(copy.token().stop_requested());

  CancelFunc none;
  EXPECT_FALSE(none);
  none();  // harmless
  EXPECT_TRUE(cancel);
}

TEST(Context, CancelFromAnotherThreadWakesStopCallback) {
  auto [ctx, cancel] = WithTimeout(Context::Background(), 1h);
  std::mutex mu;
  std::condition_variable cv;
  bool woken = false;
  std::thread::id ranOn;
  std::stop_callback cb(ctx.token(), [&] {
    std::lock_guard lock(mu);
    woken = true;
    ranOn = std::this_thread::get_id();
    cv.notify_all();
  });
  std::thread canceller([cancel = cancel] { cancel(); });
  std::thread::id cancellerId = canceller.get_id();
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 3s, [&] { return woken; }));
  }
  canceller.join();
  EXPECT_EQ(ranOn, cancellerId);
  EXPECT_EQ(errText(ctx), kCanceled);
}

// Cancelling generation `level` of a chain of three ends it and everything
// below it, and nothing above it.
TEST(Context, CancelPropagatesDownThreeGenerationsOnly) {
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    auto [g0, c0] = WithCancel(Context::Background());
    auto [g1, c1] = WithTimeout(g0, 1h);
    auto [g2, c2] = WithCancel(g1);
    const Context gens[] = {g0, g1, g2};
    const CancelFunc cancels[] = {c0, c1, c2};
    std::atomic<int> fired{0};
    std::stop_callback cb(g2.token(), [&] { ++fired; });

    cancels[level]();
    for (int g = 0; g < 3; ++g) {
      SCOPED_TRACE(g);
      EXPECT_EQ(errText(gens[g]), g < level ? "running" : std::string(kCanceled));
      EXPECT_EQ(gens[g].token().stop_requested(), g >= level);
    }
    EXPECT_EQ(fired.load(), 1);
  }
}

TEST(Context, ChildOfEndedParentStartsEnded) {
  auto [parent, cancel] = WithCancel(Context::Background());
  cancel();
  auto [child, childCancel] = WithTimeout(parent, 1h);
  EXPECT_TRUE(child.token().stop_requested());
  EXPECT_EQ(errText(child), kCanceled);
  auto [grandchild, gcCancel] = WithCancel(child);
  EXPECT_EQ(errText(grandchild), kCanceled);
}

TEST(Context, DeadlineIsNearestOfOwnAndAncestors) {
  const auto now = Clock::now();
  struct Case {
    std::optional<Clock::duration> parent;
    std::optional<Clock::duration> own;  // none: WithCancel
    std::optional<Clock::duration> want;
  };
  const Case cases[] = {
      {std::nullopt, 1h, 1h},
      {2h, 1h, 1h},
      {1h, 2h, 1h},
      {1h, std::nullopt, 1h},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Context parent = Context::Background();
    CancelFunc keep;
    if (c.parent) std::tie(parent, keep) = WithDeadline(Context::Background(), now + *c.parent);
    auto [child, cancel] = c.own ? WithDeadline(parent, now + *c.own) : WithCancel(parent);
    auto [grandchild, gcCancel] = WithCancel(child);
    std::optional<Clock::time_point> want;
    if (c.want) want = now + *c.want;
    EXPECT_EQ(child.deadline(), want);
    EXPECT_EQ(grandchild.deadline(), want);
  }
}

TEST(Context, PassedDeadlineEndsWithoutSignallingToken) {
  auto [parent, cancel] = WithDeadline(Context::Background(), Clock::now() - 1ms);
  auto [child, childCancel] = WithCancel(parent);
  for (const Context& ctx : {parent, child}) {
    EXPECT_TRUE(ctx.done());
    EXPECT_EQ(errText(ctx), kDeadlineExceeded);
    EXPECT_FALSE(ctx.token().stop_requested());
  }
}

TEST(Context, FirstEndingWins) {
  // Deadline already passed, then cancel: still the deadline, token now signalled.
  {
    auto [ctx, cancel] = WithDeadline(Context::Background(), Clock::now() - 1ms);
    auto [child, childCancel] = WithCancel(ctx);
    cancel();
    EXPECT_EQ(errText(ctx), kDeadlineExceeded);
    EXPECT_EQ(errText(child), kDeadlineExceeded);
    EXPECT_TRUE(child.token().stop_requested());
  }
  // Parent cancelled, then a child whose deadline lies after that moment but
  // has passed by the time it is made: the cancellation came first.
  {
    auto [parent, cancel] = WithCancel(Context::Background());
    cancel();
    const auto afterCancel = Clock::now() + 1ns;
    while (Clock::now() <= afterCancel) {
    }
    auto [child, childCancel] = WithDeadline(parent, afterCancel);
    EXPECT_EQ(errText(child), kCanceled);
  }
  // Parent cancelled after a child's earlier deadline had passed.
  {
    auto [parent, cancel] = WithTimeout(Context::Background(), 1h);
    auto [child, childCancel] = WithDeadline(parent, Clock::now() - 1ms);
    cancel();
    EXPECT_EQ(errText(parent), kCanceled);
    EXPECT_EQ(errText(child), kDeadlineExceeded);
  }
  // Cancelled before the deadline, read after it: still cancelled.
  {
    const auto deadline = Clock::now() + 200ms;
    auto [ctx, cancel] = WithDeadline(Context::Background(), deadline);
    cancel();
    if (Clock::now() >= deadline) GTEST_SKIP() << "machine too slow to cancel before the deadline";
    std::this_thread::sleep_until(deadline + 1ms);
    EXPECT_EQ(errText(ctx), kCanceled);
  }
}

TEST(ContextLifetime, ChildMayDieBeforeParentAndParentBeforeChild) {
  auto [root, cancelRoot] = WithCancel(Context::Background());
  {
    // Short-lived children leave no callback behind on the parent.
    for (int i = 0; i < 1000; ++i) {
      auto [child, cancel] = WithTimeout(root, 1h);
      if (i % 2) cancel();
    }
  }
  Context orphan = Context::Background();
  CancelFunc cancelOrphan;
  {
    auto [middle, cancelMiddle] = WithCancel(root);
    std::tie(orphan, cancelOrphan) = WithCancel(middle);
  }  // every handle on the middle generation is gone
  EXPECT_FALSE(orphan.done());
  cancelRoot();
  EXPECT_EQ(errText(orphan), kCanceled);
  cancelOrphan();
  EXPECT_EQ(errText(root), kCanceled);
}

// Children made and dropped on many threads while the parent is cancelled:
// every child alive at the end has ended, none misses the cancellation.
TEST(ContextLifetime, ConcurrentChildrenAndCancel) {
  auto [parent, cancel] = WithCancel(Context::Background());
  constexpr int kThreads = 8, kEach = 500;
  std::vector<std::vector<Context>> kept(kThreads);
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t, parent = parent, cancel = cancel] {
      ++started;
      for (int i = 0; i < kEach; ++i) {
        auto [child, childCancel] = i % 2 ? WithCancel(parent) : WithTimeout(parent, 1h);
        auto [grandchild, gcCancel] = WithCancel(child);
        if (i % 7 == 0) childCancel();
        if (i % 3 == 0) kept[t].push_back(grandchild);
        (void)grandchild.err();
        if (t == 0 && i == kEach / 2) cancel();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(started.load(), kThreads);
  for (const auto& list : kept)
    for (const Context& c : list) {
      ASSERT_EQ(errText(c), kCanceled);
      ASSERT_TRUE(c.token().stop_requested());
    }
}

}  // namespace
}  // namespace context
