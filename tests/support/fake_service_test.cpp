#include "support/fake_service.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

using namespace std::chrono_literals;

// A connected client socket on the fake service; closed on destruction.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Everything until the server closes.
  std::string readAll() {
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return out;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

struct CurlResult {
  CURLcode code = CURLE_OK;
  std::string statusLine;
  Headers headers;
  std::string body;
};

std::size_t onBody(char* data, std::size_t, std::size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, n);
  return n;
}

std::size_t onHeader(char* data, std::size_t, std::size_t n, void* out) {
  auto* r = static_cast<CurlResult*>(out);
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    r->statusLine = line;
    r->headers.clear();
  } else if (auto colon = line.find(": "); colon != std::string::npos) {
    r->headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  return n;
}

CurlResult fetch(const std::string& url, std::optional<std::string> postBody = std::nullopt,
                 long timeoutMs = 10000) {
  CurlResult r;
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (postBody) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  }
  r.code = curl_easy_perform(h);
  curl_easy_cleanup(h);
  return r;
}

std::string firstLine(const std::string& response) {
  return response.substr(0, response.find("\r\n"));
}

TEST(FakeServiceRecording, KeepsRequestAsSent) {
  struct Case {
    const char* name;
    std::string raw;
    std::string body;
  };
  const Case cases[] = {
      {"content-length",
       "POST /api/v1/tools/a%2Fb/run?x=1&y=%20 HTTP/1.1\r\nHost: h\r\nx-Lower: one\r\n"
       "AUTHORIZATION:  Bearer  t \r\nContent-Length: 11\r\n\r\n{\"k\":\"v\"}\r\n",
       "{\"k\":\"v\"}\r\n"},
      {"chunked",
       "POST /api/v1/tools/a%2Fb/run?x=1&y=%20 HTTP/1.1\r\nHost: h\r\nx-Lower: one\r\n"
       "AUTHORIZATION:  Bearer  t \r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\n{\"k\"\r\n7;ext=1\r\n:\"v\"}\r\n\r\n0\r\nTrailer: x\r\n\r\n",
       "{\"k\":\"v\"}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService svc;
    RawClient client(svc.port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(c.raw));
    EXPECT_EQ(firstLine(client.readAll()), "HTTP/1.1 404 Not Found");
    ASSERT_EQ(svc.requestCount(), 1u);
    Request r = svc.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/v1/tools/a%2Fb/run?x=1&y=%20");
    ASSERT_GE(r.headers.size(), 4u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Host", "h"}));
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"x-Lower", "one"}));
    EXPECT_EQ(r.headers[2].first, "AUTHORIZATION");
    EXPECT_EQ(r.header("authorization"), "Bearer  t ");  // trailing space kept
    EXPECT_FALSE(r.hasHeader("Accept"));
    EXPECT_EQ(r.header("Accept"), "");
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(FakeServiceRecording, LargeCurlPostArrivesWhole) {
  // libcurl asks for "100 Continue" before a large body.
  FakeService svc;
  svc.on("POST", "/up", Reply::Json("{}"));
  std::string body(3 * 1024 * 1024, 'x');
  body[12345] = 'y';
  CurlResult r = fetch(svc.url() + "/up", body);
  ASSERT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
  EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
  ASSERT_EQ(svc.requestCount(), 1u);
  EXPECT_EQ(svc.requests()[0].body, body);
}

TEST(FakeServiceScript, RoutesSequencesAndFallback) {
  FakeService svc;
  svc.on("GET", "/api/v1/health", Reply::Json(R"({"status":"ok"})"));
  svc.onSequence(
      "GET", "/seq",
      {Reply::Status("HTTP/1.1 503 Service Unavailable"), Reply::Json("[1]"), Reply::Json("[2]")});

  CurlResult health = fetch(svc.url() + "/api/v1/health");
  EXPECT_EQ(health.statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(health.body, R"({"status":"ok"})");
  EXPECT_EQ(health.headers, (Headers{{"Content-Type", "application/json"},
                                     {"Content-Length", "15"},
                                     {"Connection", "close"}}));

  // Exact target only: a query or another method is not the route.
  EXPECT_EQ(fetch(svc.url() + "/api/v1/health?x").statusLine, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(fetch(svc.url() + "/api/v1/health", "").statusLine, "HTTP/1.1 404 Not Found");

  std::vector<std::string> seq;
  for (int i = 0; i < 4; ++i) {
    CurlResult r = fetch(svc.url() + "/seq");
    seq.push_back(r.statusLine + " " + r.body);
  }
  EXPECT_EQ(seq,
            (std::vector<std::string>{"HTTP/1.1 503 Service Unavailable ", "HTTP/1.1 200 OK [1]",
                                      "HTTP/1.1 200 OK [2]", "HTTP/1.1 200 OK [2]"}));

  svc.onOther([&svc](const Request& req) {
    return Reply::Json("\"" + req.target + " after " + std::to_string(svc.requestCount()) + "\"",
                       "HTTP/1.1 418 Custom Words");
  });
  CurlResult other = fetch(svc.url() + "/else?q=1");
  EXPECT_EQ(other.statusLine, "HTTP/1.1 418 Custom Words");
  EXPECT_EQ(other.body, "\"/else?q=1 after 8\"");
}

TEST(FakeServiceScript, StatusLineAndHeadersGoOutVerbatim) {
  const std::string lines[] = {"HTTP/1.1 404", "HTTP/1.1 418 Custom Words", "HTTP/1.0 200 Fine  "};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    FakeService svc;
    Reply reply = Reply::Status(line);
    reply.headers = {{"x-odd-Case", "a:b"}, {"X-Twice", "1"}, {"X-Twice", "2"}};
    svc.on("GET", "/", reply);
    RawClient client(svc.port());
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(client.readAll(), line +
                                    "\r\nx-odd-Case: a:b\r\nX-Twice: 1\r\nX-Twice: 2\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n\r\n");
  }
}

// Each fault is one script entry; the client's view of it is what tests rely on.
TEST(FakeServiceScript, FaultModesAsLibcurlSeesThem) {
  auto partial = [](Reply::End end) {
    Reply r;
    r.headers = {{"Content-Length", "100"}};
    r.body = {{"first", 0ms}, {"second", 20ms}};
    r.end = end;
    return r;
  };
  Reply delayed = Reply::Json("{}");
  delayed.headerDelay = 30ms;
  delayed.body = {{"{", 0ms}, {"\"a\":1", 30ms}, {"}", 10ms}};
  Reply never;
  never.neverAnswer = true;

  struct Case {
    const char* name;
    Reply reply;
    CURLcode code;
    std::string statusLine;
    std::string body;
  };
  const Case cases[] = {
      {"delays then whole body", delayed, CURLE_OK, "HTTP/1.1 200 OK", "{\"a\":1}"},
      {"events end by closing",
       Reply::Events({{"data: {\"status\":\"running\"}\n", 0ms}, {"data: {}\r\n\n", 20ms}}),
       CURLE_OK, "HTTP/1.1 200 OK", "data: {\"status\":\"running\"}\ndata: {}\r\n\n"},
      {"close short of length", partial(Reply::End::kClose), CURLE_PARTIAL_FILE, "HTTP/1.1 200 OK",
       "firstsecond"},
      {"reset mid-body", partial(Reply::End::kReset), CURLE_RECV_ERROR, "HTTP/1.1 200 OK",
       "firstsecond"},
      {"stall mid-body", partial(Reply::End::kStall), CURLE_OPERATION_TIMEDOUT, "HTTP/1.1 200 OK",
       "firstsecond"},
      {"never answer", never, CURLE_OPERATION_TIMEDOUT, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService svc;
    svc.on("GET", "/x", c.reply);
    bool slowEnd = c.code == CURLE_OPERATION_TIMEDOUT;
    CurlResult r = fetch(svc.url() + "/x", std::nullopt, slowEnd ? 500 : 10000);
    EXPECT_EQ(r.code, c.code) << curl_easy_strerror(r.code);
    EXPECT_EQ(r.statusLine, c.statusLine);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(svc.requestCount(), 1u);
  }
}

TEST(FakeServiceScript, EventsCarryNoContentLength) {
  FakeService svc;
  svc.on("GET", "/ev", Reply::Events({{"data: 1\n", 0ms}}));
  CurlResult r = fetch(svc.url() + "/ev");
  ASSERT_EQ(r.code, CURLE_OK);
  EXPECT_EQ(r.headers, (Headers{{"Content-Type", "text/event-stream"},
                                {"Cache-Control", "no-cache"},
                                {"Connection", "close"}}));
}

TEST(FakeServiceLifetime, DestructorEndsStalledAndIdleConnectionsAtOnce) {
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  std::vector<CurlResult> results(3);
  {
    FakeService svc;
    Reply stall = Reply::Events({{"data: x\n", 0ms}}, Reply::End::kStall);
    Reply slowHead = Reply::Json("{}");
    slowHead.headerDelay = 60s;
    Reply slowPiece = Reply::Json("{}");
    slowPiece.body = {{"{", 0ms}, {"}", 60s}};
    Reply never;
    never.neverAnswer = true;
    svc.on("GET", "/stall", stall);
    svc.on("GET", "/slowhead", slowHead);
    svc.on("GET", "/slowpiece", slowPiece);
    svc.on("GET", "/never", never);
    const char* paths[] = {"/stall", "/slowhead", "/slowpiece"};
    for (int i = 0; i < 3; ++i)
      clients.emplace_back(
          [&, i] { results[i] = fetch(svc.url() + paths[i], std::nullopt, 60000); });
    RawClient neverClient(svc.port());
    ASSERT_TRUE(neverClient.send("GET /never HTTP/1.1\r\n\r\n"));
    RawClient idle(svc.port());  // connected, sends nothing
    RawClient halfRequest(svc.port());
    ASSERT_TRUE(halfRequest.send("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"));
    ASSERT_TRUE(svc.waitForRequests(4));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  for (auto& t : clients) t.join();
  // A stream without Content-Length just ends; the others are cut short.
  EXPECT_NE(results[1].code, CURLE_OK);
  EXPECT_NE(results[2].code, CURLE_OK);
}

TEST(FakeServiceLifetime, ConcurrentClientsShareOneSequence) {
  FakeService svc;
  svc.onSequence("GET", "/s",
                 {Reply::Json("\"a\""), Reply::Json("\"b\""), Reply::Json("\"last\"")});
  EXPECT_FALSE(svc.waitForRequests(1, 20ms));
  constexpr int kThreads = 8, kEach = 10;
  std::vector<std::vector<std::string>> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) bodies[t].push_back(fetch(svc.url() + "/s").body);
    });
  EXPECT_TRUE(svc.waitForRequests(kThreads * kEach));
  for (auto& t : threads) t.join();
  std::multiset<std::string> all;
  for (const auto& b : bodies) all.insert(b.begin(), b.end());
  EXPECT_EQ(all.count("\"a\""), 1u);
  EXPECT_EQ(all.count("\"b\""), 1u);
  EXPECT_EQ(all.count("\"last\""), static_cast<std::size_t>(kThreads * kEach - 2));
  EXPECT_EQ(svc.requestCount(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace testsupport
