#include "clientui/background.h"

#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "clientui/task_pool.h"
#include "support/qt_wait.h"

namespace {

using testsupport::waitUntil;

TEST(Background, UpdatesOfOneTaskRunInPostingOrder) {
  constexpr int kUpdates = 2000;
  QObject receiver;
  auto seen = std::make_shared<std::vector<int>>();
  clientui::runInBackground(&receiver, [seen](const clientui::Delivery& deliver) {
    for (int i = 0; i < kUpdates; ++i) deliver([seen, i] { seen->push_back(i); });
  });
  ASSERT_TRUE(waitUntil([&] { return seen->size() == kUpdates; }));
  for (int i = 0; i < kUpdates; ++i) ASSERT_EQ((*seen)[i], i);
}

struct DropCase {
  const char* name;
  bool receiverGone;  // destroyed while the work runs
};

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class BackgroundResult : public ::testing::TestWithParam<DropCase> {};

TEST_P(BackgroundResult, ReachesTheReceiverOnlyWhileItLives) {
  auto receiver = std::make_unique<QObject>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto result = std::make_shared<int>(7);
  std::weak_ptr<int> watch = result;
  int delivered = 0;

  clientui::runThenDeliver(
      receiver.get(),
      [released, result = std::move(result)]() mutable {
        released.wait();
        return std::move(result);
      },
      [&delivered](std::shared_ptr<int> value) { delivered = *value; });
  if (GetParam().receiverGone) receiver.reset();
  release.set_value();

  // The result is let go once its delivery has run or been dropped.
  ASSERT_TRUE(waitUntil([&] { return watch.expired(); }));
  EXPECT_EQ(delivered, GetParam().receiverGone ? 0 : 7);
}

INSTANTIATE_TEST_SUITE_P(Receivers, BackgroundResult,
                         ::testing::Values(DropCase{"Alive", false}, DropCase{"Gone", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace poolcheck {

// Tasks that outnumber the pool's threads wait their turn, each runs once,
// and no more threads are made than the bound.
TEST(TaskPool, RunsEveryTaskOnAtMostItsBoundOfThreads) {
  constexpr std::size_t kBound = 4;
  constexpr int kTasks = 40;
  clientui::TaskPool* pool = new clientui::TaskPool(kBound);  // never destroyed, as the program's
  std::mutex mu;
  std::condition_variable changed;
  int running = 0, most = 0, done = 0;
  bool open = false;
  for (int i = 0; i < kTasks; ++i) {
    pool->Start([&] {
      std::unique_lock lock(mu);
      most = std::max(most, ++running);
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      --running;
      ++done;
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return running == static_cast<int>(kBound); }));
    open = true;
    changed.notify_all();
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return done == kTasks; }));
  }
  EXPECT_EQ(most, static_cast<int>(kBound));
  EXPECT_EQ(pool->Threads(), kBound);
}

// An idle thread takes the next task: tasks one after another need one thread.
TEST(TaskPool, ReusesAnIdleThread) {
  clientui::TaskPool* pool = new clientui::TaskPool(8);  // never destroyed, as the program's
  for (int i = 0; i < 20; ++i) {
    std::promise<void> ran;
    pool->Start([&ran] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The thread counts itself idle again once it has let go of the task.
    ASSERT_TRUE(waitUntil([&] { return pool->Idle() == 1; }));
  }
  EXPECT_EQ(pool->Threads(), 1u);
}

}  // namespace poolcheck
