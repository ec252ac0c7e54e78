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

}  // namespace
