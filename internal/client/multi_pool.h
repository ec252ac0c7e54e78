#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace client::detail {

// Idle libcurl multi handles of one Client. Each exchange takes one for its
// own use and gives it back, so the connections it left open serve the next
// exchange; no connection is ever used by two threads at once (a libcurl
// share handle cannot promise that for connections). Any thread.
class MultiPool {
 public:
  MultiPool() = default;
  ~MultiPool();
  MultiPool(const MultiPool&) = delete;
  MultiPool& operator=(const MultiPool&) = delete;

  // An idle multi handle, or a new one; nullptr when libcurl cannot make one.
  CURLM* Acquire();
  // Takes the handle back (it must hold no transfer); closes it when enough
  // are idle already.
  void Release(CURLM* multi);

 private:
  static constexpr std::size_t kMaxIdle = 8;
  std::mutex mutex_;
  std::vector<CURLM*> idle_;
};

}  // namespace client::detail
