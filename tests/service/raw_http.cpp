#include "raw_http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace servicetest {
namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

RawReply Fetch(const std::string& method, const std::string& url, const std::string& body,
               const std::vector<std::string>& headers, long timeoutMs, const std::string& caFile) {
  RawReply reply;
  CURL* curl = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  if (method == "POST") {
    list = curl_slist_append(list, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  } else if (method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  const CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) reply.error = curl_easy_strerror(rc);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  if (type) reply.contentType = type;
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
}

RawConnection::RawConnection(int port, const std::string& source) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd);
      return;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Response RawConnection::Read(std::chrono::milliseconds limit, bool headOnly) {
  const auto end = Clock::now() + limit;
  Response r;
  std::size_t headEnd = std::string::npos;
  std::size_t want = std::string::npos;  // head + body bytes
  while (true) {
    if (headEnd == std::string::npos) {
      headEnd = pending_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        headEnd += 4;
        r.head = pending_.substr(0, headEnd);
        r.status = std::atoi(r.head.substr(r.head.find(' ') + 1, 3).c_str());
        std::size_t length = 0;
        const std::size_t at = r.head.find("\r\nContent-Length: ");
        if (!headOnly && at != std::string::npos) {
          length = std::strtoul(r.head.c_str() + at + 18, nullptr, 10);
        }
        want = headEnd + length;
      }
    }
    if (want != std::string::npos && pending_.size() >= want) {
      r.body = pending_.substr(headEnd, want - headEnd);
      pending_.erase(0, want);
      return r;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, remainingMs(end)) <= 0) break;
    char buf[16384];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
  return Response{};  // no whole reply
}

bool RawConnection::Closes(std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (true) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, remainingMs(end)) <= 0) return false;
    char buf[16384];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

Response Exchange(int port, std::string_view request) {
  RawConnection c(port);
  if (!c.connected() || !c.Send(request)) return {};
  return c.Read();
}

}  // namespace servicetest
