#include "client/curl_init.h"

#include <curl/curl.h>

#include <mutex>

namespace client {

void Init() {
  static std::once_flag once;
  // The process ends without curl_global_cleanup: tasks may still be inside
  // libcurl when the window closes.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace client
