#pragma once

#include <chrono>
#include <string>
#include <string_view>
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
// until the service ends it). Headers are "Name: value" lines. `caFile`
// verifies an https:// URL against that certificate.
RawReply Fetch(const std::string& method, const std::string& url, const std::string& body = "",
               const std::vector<std::string>& headers = {}, long timeoutMs = 10'000,
               const std::string& caFile = "");

// A reply read off a raw connection.
struct Response {
  int status = 0;    // 0: none came (closed, reset or time-out)
  std::string head;  // status line and headers
  std::string body;  // by Content-Length
};

// A TCP connection to a service on 127.0.0.1, for requests no HTTP client
// would send: malformed, oversized, slow or from another source address.
class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` from `source` (any 127.x.y.z; empty: the
  // kernel's choice).
  explicit RawConnection(int port, const std::string& source = "");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Writes all of `bytes`; false once the service has closed or reset.
  bool Send(std::string_view bytes);
  // Reads one reply; an interim 1xx reply counts as one. `headOnly`: the
  // reply to HEAD, whose Content-Length announces a body that is not sent.
  Response Read(std::chrono::milliseconds limit = std::chrono::seconds(10), bool headOnly = false);
  // Whether the service closes the connection (end of file or reset) within
  // `limit`; what it still sends is dropped.
  bool Closes(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  int fd_ = -1;
  std::string pending_;  // read but not yet handed out
};

// Sends `request` on a new connection and reads the reply.
Response Exchange(int port, std::string_view request);

}  // namespace servicetest
