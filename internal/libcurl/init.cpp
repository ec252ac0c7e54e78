#include "libcurl/init.h"

#include <curl/curl.h>

#include <mutex>

namespace libcurl {

void Init() {
  static std::once_flag once;
  // The process ends without curl_global_cleanup: tasks may still be inside
  // libcurl when the program ends.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace libcurl
