#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fake_service.h"
#include "x11_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh directory under the system's temporary directory, removed afterwards.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmora-xvfb-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  bool empty() const { return fs::is_empty(path); }
  fs::path path;
};

// The real program in a real window: it opens, connects on its own with the
// environment's endpoint and token, and ends at once with status 0 and no
// output when its window is closed while that connection is still stalled.
TEST(ShellRealWindow, OpensConnectsAndEndsQuietlyOnClose) {
  auto xvfb = x11test::Xvfb::Start();
  if (!xvfb) GTEST_SKIP() << "Xvfb is not available";
  x11test::Watcher watcher(xvfb->display());
  ASSERT_TRUE(watcher.ok());

  testsupport::FakeService service;
  testsupport::Reply silent;
  silent.neverAnswer = true;
  service.on("GET", "/api/v1/health", silent);

  TempDir home, runtime, work;
  x11test::Child app(VELMORA_DESKTOP_PATH,
                     {"DISPLAY=" + xvfb->display(), "HOME=" + home.path.string(),
                      "XDG_RUNTIME_DIR=" + runtime.path.string(),
                      "VELMORA_API_URL=" + service.url(), "VELMORA_API_TOKEN=t0ken"},
                     work.path.string());

  const std::uint32_t window = watcher.waitForMap(20s);
  ASSERT_NE(window, 0u) << "no window was mapped; stderr: " << app.err();
  EXPECT_EQ(watcher.title(window), "Velmora \xE2\x80\x94 Professional DNS & Network Diagnostics");
  EXPECT_EQ(watcher.size(window), (std::pair{1020, 740}));

  ASSERT_TRUE(service.waitForRequests(1)) << "the first Connect runs without a press";
  const testsupport::Request first = service.requests().front();
  EXPECT_EQ(first.target, "/api/v1/health");
  EXPECT_EQ(first.header("Authorization"), "Bearer t0ken");

  watcher.requestClose(window);
  const auto status = app.waitExit(5s);
  ASSERT_TRUE(status.has_value()) << "the stalled connect task held the process";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(app.out(), "");
  EXPECT_EQ(app.err(), "");
  EXPECT_TRUE(home.empty() && runtime.empty() && work.empty()) << "the program wrote a file";
}

// At 100, 150 and 200 % the window fits a 1280 x 800 screen: the size it
// opens with and the minimum it asks for, leaving room for a title bar.
struct ScaleCase {
  const char* name;
  const char* factor;
};

class ShellRealWindowScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ShellRealWindowScale, FitsA1280By800Screen) {
  constexpr int kScreenWidth = 1280, kScreenHeight = 800, kTitleBar = 40;
  auto xvfb = x11test::Xvfb::Start("1280x800x24");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not available";
  x11test::Watcher watcher(xvfb->display());
  ASSERT_TRUE(watcher.ok());

  testsupport::FakeService service;  // 404 for everything: nothing to load
  TempDir home, runtime, work;
  x11test::Child app(
      VELMORA_DESKTOP_PATH,
      {"DISPLAY=" + xvfb->display(), "HOME=" + home.path.string(),
       "XDG_RUNTIME_DIR=" + runtime.path.string(), "VELMORA_API_URL=" + service.url(),
       std::string("QT_SCALE_FACTOR=") + GetParam().factor},
      work.path.string());
  const std::uint32_t window = watcher.waitForMap(20s);
  ASSERT_NE(window, 0u) << "no window was mapped; stderr: " << app.err();

  const auto [width, height] = watcher.size(window);
  EXPECT_LE(width, kScreenWidth);
  EXPECT_LE(height, kScreenHeight);
  const auto [minWidth, minHeight] = watcher.minimumSize(window);
  EXPECT_GT(minWidth, 0) << "the window sets its minimum size";
  EXPECT_LE(minWidth, kScreenWidth);
  EXPECT_LE(minHeight, kScreenHeight - kTitleBar);

  watcher.requestClose(window);
  ASSERT_TRUE(app.waitExit(5s).has_value());
}

INSTANTIATE_TEST_SUITE_P(Scales, ShellRealWindowScale,
                         ::testing::Values(ScaleCase{"At100", "1"}, ScaleCase{"At150", "1.5"},
                                           ScaleCase{"At200", "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
