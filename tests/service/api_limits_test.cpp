// Each limit with a request just under it and one just over it, from raw
// sockets: the one over gets its status before the service reads further.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"

namespace servicetest {
namespace {

using namespace std::chrono_literals;

// A GET of the health endpoint whose head is exactly `bytes` long and has
// `lines` lines in all (request line, Host, filler fields), ending in the
// empty line (which counts towards the bytes, not the lines).
std::string headOf(std::size_t bytes, std::size_t lines) {
  const std::string start = "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::string head = start;
  const std::size_t fillers = lines - 2;
  const std::size_t room = bytes - start.size() - 2;  // the final CR LF
  for (std::size_t i = 0; i < fillers; ++i) {
    // "X-Fill-NNNN: " + value + CR LF, the last one taking what is left.
    std::string field = "X-Fill-" + std::to_string(1000 + i) + ": ";
    const std::size_t share =
        i + 1 < fillers ? room / fillers : room - (head.size() - start.size());
    field.append(share - field.size() - 2, 'f');
    head += field + "\r\n";
  }
  return head + "\r\n";
}

std::string postHead(const std::string& fields) {
  return "POST /api/v1/tools/url-deobfuscate/run HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Content-Type: application/json\r\n" +
         fields + "\r\n";
}

// A url-deobfuscate request of exactly `bytes` bytes, padded with white space.
std::string bodyOf(std::size_t bytes) {
  const std::string start = R"({"url":"hxxp://a[.]example/")";
  return start + std::string(bytes - start.size() - 1, ' ') + "}";
}

std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

TEST_F(ServiceTest, HeadLimitsHoldJustOverThem) {
  auto config = TestConfig();
  Start(config);
  const service::HttpLimits& l = config.limits;
  struct Row {
    std::string name;
    std::string request;
    int status;
  };
  const std::vector<Row> rows{
      {"bytes at the limit", headOf(l.maxHeaderBytes, 10), 200},
      {"one byte over", headOf(l.maxHeaderBytes + 1, 10), 431},
      {"lines at the limit", headOf(4000, l.maxHeaderLines), 200},
      {"one line over", headOf(4000, l.maxHeaderLines + 1), 431},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Response reply = Exchange(service_->port(), r.request);
    EXPECT_EQ(reply.status, r.status) << reply.head << reply.body;
  }
  // A flood of header lines, each far under any line limit, is cut off at
  // the head limit and the service keeps answering. (Kept small enough that
  // the service reads it all before it closes, so the reply is not lost to
  // a reset.)
  RawConnection flood(service_->port());
  flood.Send("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  const std::string line = "X-Flood: " + std::string(8000, 'x') + "\r\n";
  for (int i = 0; i < 24 && flood.Send(line); ++i) {
  }
  EXPECT_EQ(flood.Read().status, 431);
  EXPECT_EQ(Raw("GET", "/api/v1/health").status, 200);
}

TEST_F(ServiceTest, BodyLimitHoldsChunkedOrNot) {
  auto config = TestConfig();
  config.limits.maxBodyBytes = 64 * 1024;
  Start(config);
  const std::size_t limit = config.limits.maxBodyBytes;
  const std::string atLimit = bodyOf(limit);
  const std::string over = bodyOf(limit + 1);
  struct Row {
    std::string name;
    std::string head, body;
    int status;
  };
  const std::vector<Row> rows{
      {"length at the limit", "Content-Length: " + std::to_string(limit) + "\r\n", atLimit, 200},
      {"chunked at the limit", "Transfer-Encoding: chunked\r\n", chunked(atLimit, 4000), 200},
      {"chunked over the limit", "Transfer-Encoding: chunked\r\n", chunked(over, 4000), 413},
      {"one chunk over the limit", "Transfer-Encoding: chunked\r\n", chunked(over, limit + 1), 413},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Response reply = Exchange(service_->port(), postHead(r.head) + r.body);
    EXPECT_EQ(reply.status, r.status) << reply.head << reply.body.substr(0, 200);
  }
  // Over the limit, refused on the head alone: the body is never sent.
  RawConnection c(service_->port());
  c.Send(postHead("Content-Length: " + std::to_string(limit + 1) + "\r\n"));
  const Response refused = c.Read();
  EXPECT_EQ(refused.status, 413);
  EXPECT_NE(refused.body.find("larger than " + std::to_string(limit)), std::string::npos);
  // A large body to a path that does not exist is not read either.
  RawConnection nowhere(service_->port());
  nowhere.Send(
      "POST /api/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 10000\r\n\r\n");
  EXPECT_EQ(nowhere.Read().status, 404);
  EXPECT_TRUE(nowhere.Closes());
}

// A request must arrive whole within the request time, however it trickles
// in; a kept-alive connection with nothing to do is closed.
TEST_F(ServiceTest, SlowAndIdleConnectionsAreClosed) {
  auto config = TestConfig();
  config.limits.requestTimeout = 500ms;
  config.limits.idleTimeout = 200ms;
  Start(config);
  RawConnection slow(service_->port());
  slow.Send("GET /api/v1/health HTTP/1.1\r\n");
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(150ms);
    if (!slow.Send("X-Slow-" + std::to_string(i) + ": 1\r\n")) break;
  }
  const Response late = slow.Read();
  EXPECT_EQ(late.status, 408);
  EXPECT_NE(late.body.find("within 500 ms"), std::string::npos) << late.body;
  EXPECT_TRUE(slow.Closes());

  RawConnection idle(service_->port());
  idle.Send("GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(idle.Read().status, 200);
  EXPECT_TRUE(idle.Closes());  // no second request: closed after the idle time
}

// Past the limits new connections are closed at once when every open one
// has sent an authenticated request, while other peers and the connections
// already open are served.
TEST_F(ServiceTest, ConnectionLimitsInAllAndPerPeer) {
  auto config = TestConfig();
  config.limits.maxConnectionsPerPeer = 3;
  config.limits.maxConnections = 5;
  config.token = "t0ken";
  Start(config);
  const int port = service_->port();
  const std::string health =
      "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer t0ken\r\n\r\n";
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
    ASSERT_TRUE(held.back()->Send(health));
    ASSERT_EQ(held.back()->Read().status, 200);  // admitted before the next one connects
  }
  RawConnection fourth(port, "127.0.0.2");
  EXPECT_TRUE(fourth.Closes(2s)) << "a peer's fourth connection was served";

  for (const char* other : {"127.0.0.3", "127.0.0.4"}) {
    held.push_back(std::make_unique<RawConnection>(port, other));
    ASSERT_TRUE(held.back()->Send(health));
    EXPECT_EQ(held.back()->Read().status, 200) << other;
  }
  RawConnection sixth(port, "127.0.0.5");
  EXPECT_TRUE(sixth.Closes(2s)) << "a sixth connection was served";

  // The connections held are still served; once one ends, a new one is.
  ASSERT_TRUE(held.front()->Send(health));
  EXPECT_EQ(held.front()->Read().status, 200);
  held.erase(held.begin());
  int status = 0;
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    std::this_thread::sleep_for(20ms);  // until the service has seen the close
    RawConnection again(port, "127.0.0.2");
    again.Send(health);
    status = again.Read(2s).status;
  }
  EXPECT_EQ(status, 200);
}

// A body nested too deep or holding too many values is refused, naming the
// limit, before the reader builds it; at the limits it is read.
TEST_F(ServiceTest, BodyDepthAndValuesHaveLimits) {
  Start();
  const auto nested = [](std::size_t levels) {
    return R"({"mcc":"208","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
           "}";
  };
  const auto wide = [](std::size_t values) {
    std::string list = "[0";
    for (std::size_t i = 1; i < values; ++i) list += ",0";
    return R"({"mcc":"208","x":)" + list + "]}";
  };
  struct Row {
    std::string body;
    long status;
    std::string says;  // part of the error; empty: any reply but the limits
  };
  const std::vector<Row> rows{
      {nested(64), 200, ""},
      {nested(65), 400, "nested deeper than 64 levels"},
      {nested(100'000), 400, "nested deeper than 64 levels"},
      {wide(9'998), 200, ""},  // the object's two members and the list's elements
      {wide(10'000), 400, "more than 10000 members and elements"},
      {R"({"mcc":"[[[[,,,,"})", 200, ""},  // inside a string nothing counts
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body.substr(0, 40));
    const RawReply reply = Raw("POST", "/api/v1/tools/mcc/run", r.body);
    EXPECT_EQ(reply.status, r.status) << reply.body.substr(0, 200);
    if (!r.says.empty()) {
      EXPECT_NE(ErrorOf(reply).find(r.says), std::string::npos) << ErrorOf(reply);
    }
  }
}

}  // namespace
}  // namespace servicetest
