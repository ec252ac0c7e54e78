#pragma once

// The real velmora-service, run as a child process of an end-to-end test.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

// One running service. Its standard output and standard error are collected
// by a reader thread, so the service never blocks on a full pipe while it
// logs its requests. The service is stopped when the object goes, and it is
// killed by the kernel if the test process dies first.
class ServiceProcess {
 public:
  // Starts `binary` with `args` (the test adds --listen itself, and
  // --database memory unless `args` names another store) and waits up
  // to `limit` for the "listening on http://HOST:PORT" line. Fails with a
  // message holding what the service printed. Main thread only: the child's
  // parent-death signal is tied to the thread that starts it.
  static std::expected<std::unique_ptr<ServiceProcess>, std::string> Start(
      const std::string& binary, const std::vector<std::string>& args,
      std::chrono::milliseconds limit = std::chrono::seconds(10));

  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // "http://127.0.0.1:PORT", as the service announced it.
  const std::string& url() const { return url_; }

  // Everything the service printed so far. Any thread.
  std::string output() const;

  // Whether a line of the output so far holds `text`. Any thread.
  bool logged(std::string_view text) const;

  // The first word that follows `before` on a line of the output so far and
  // is followed by `after` (a word holds no space and no slash), or nothing.
  // "GET /api/v1/reports/" and " 200" give the ID of a fetched report. Does
  // not wait. Any thread.
  std::optional<std::string> word(std::string_view before, std::string_view after) const;

  // Sends SIGTERM and waits up to `grace` for the exit, then kills. Returns
  // the exit code, 128 + signal when it died of a signal, or -1 when it had
  // to be killed. Later calls return the first result. Main thread.
  int Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

  // Kills the service at once with SIGKILL, as a crash would end it, and
  // waits for it. Returns what Stop returns. Main thread.
  int Kill();

 private:
  ServiceProcess() = default;
  void readLoop();
  int end(int signal, std::chrono::milliseconds grace);
  // Waits until the service announces its URL, the output ends or `limit` passes.
  std::optional<std::string> waitForURL(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int readFd_ = -1;
  std::thread reader_;
  std::string url_;
  std::optional<int> exitCode_;

  mutable std::mutex mu_;
  std::condition_variable grew_;
  std::string output_;  // guarded by mu_
  bool ended_ = false;  // guarded by mu_: the pipe reached end of file
};

}  // namespace e2e
