#include "clientui/background.h"

#include <gtest/gtest.h>

#include <QObject>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
