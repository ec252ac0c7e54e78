#include "client/multi_pool.h"

namespace client::detail {

MultiPool::~MultiPool() {
  for (CURLM* multi : idle_) curl_multi_cleanup(multi);
}

CURLM* MultiPool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      CURLM* multi = idle_.back();
      idle_.pop_back();
      return multi;
    }
  }
  return curl_multi_init();
}

void MultiPool::Release(CURLM* multi) {
  {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(multi);
      return;
    }
  }
  curl_multi_cleanup(multi);
}

}  // namespace client::detail
