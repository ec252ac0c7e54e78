#pragma once

#include <string>
#include <vector>

namespace servicetest {

// One exchange as it came back, for what the project's client does not show:
// status codes, error bodies, headers.
struct RawReply {
  long status = 0;
  std::string contentType;
  std::string body;
  std::string error;  // transport error, if any
};

// Sends one request with libcurl and reads the whole reply (an event stream
// until the service ends it). Headers are "Name: value" lines.
RawReply Fetch(const std::string& method, const std::string& url, const std::string& body = "",
               const std::vector<std::string>& headers = {}, long timeoutMs = 10'000);

}  // namespace servicetest
