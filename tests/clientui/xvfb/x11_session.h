#pragma once

// POSIX and XCB helpers for real-window tests and the startup benchmark: an
// Xvfb server of their own, a child process with captured output, and an X11
// connection that sees top-level windows being mapped.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace x11test {

// An Xvfb server on a display it picks itself; stopped by the destructor.
class Xvfb {
 public:
  // Nullptr when Xvfb cannot be started (not installed, no display free).
  static std::unique_ptr<Xvfb> Start(const std::string& screen = "1280x900x24");
  ~Xvfb();
  const std::string& display() const { return display_; }  // ":N"

 private:
  Xvfb(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
  pid_t pid_;
  std::string display_;
};

// A child process started with exactly `env` as its environment, stdin from
// /dev/null, stdout and stderr captured. Killed by the destructor if still running.
class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& env,
        const std::string& workingDir = "");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the process has ended, nullopt on time-out.
  std::optional<int> waitExit(std::chrono::milliseconds timeout);
  void kill();
  // Everything written so far (complete once the process has ended).
  std::string out();
  std::string err();

 private:
  void drain();
  pid_t pid_ = -1;
  int outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
  std::optional<int> status_;
};

// An X11 connection watching the root window for top-level maps.
class Watcher {
 public:
  explicit Watcher(const std::string& display);
  ~Watcher();
  bool ok() const { return conn_ != nullptr; }

  // Waits for the next top-level window (not override-redirect) to be mapped;
  // its id, or 0 on time-out.
  std::uint32_t waitForMap(std::chrono::milliseconds timeout);
  std::string title(std::uint32_t window);  // _NET_WM_NAME (UTF-8)
  std::pair<int, int> size(std::uint32_t window);
  // The minimum size the program asks for in WM_NORMAL_HINTS, {0, 0} when
  // it sets none.
  std::pair<int, int> minimumSize(std::uint32_t window);
  // Asks the window to close as a window manager would (WM_DELETE_WINDOW).
  void requestClose(std::uint32_t window);

 private:
  std::uint32_t atom(const char* name);
  xcb_connection_t* conn_ = nullptr;
  std::uint32_t root_ = 0;
};

// The resident set size of a process in KiB, from /proc; 0 when unknown.
long residentKiB(pid_t pid);

}  // namespace x11test
