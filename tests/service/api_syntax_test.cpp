// Requests that break HTTP/1.1's syntax, sent from raw sockets: each gets its
// 4xx with a JSON error, a 400 closes the connection, and the service goes
// on answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"

namespace servicetest {
namespace {

using namespace std::string_literals;

constexpr const char* kHost = "Host: 127.0.0.1\r\n";

std::string get(const std::string& fields) {
  return "GET /api/v1/health HTTP/1.1\r\n" + std::string(kHost) + fields + "\r\n";
}

std::string post(const std::string& fields, const std::string& body) {
  return "POST /api/v1/tools/mcc/run HTTP/1.1\r\n" + std::string(kHost) +
         "Content-Type: application/json\r\n" + fields + "\r\n" + body;
}

struct Hostile {
  std::string name;
  std::string request;
  int status;
};

TEST_F(ServiceTest, MalformedRequestsAreRefusedAndTheServiceGoesOn) {
  Start();
  const std::string body = R"({"mcc":"262"})";
  const std::vector<Hostile> rows{
      {"space before the colon", "GET /api/v1/health HTTP/1.1\r\nHost : 127.0.0.1\r\n\r\n", 400},
      {"line without a colon", get("X-Note this has no colon\r\n"), 400},
      {"obsolete line folding", get("X-Note: one\r\n two\r\n"), 400},
      {"white space before the first field",
       "GET /api/v1/health HTTP/1.1\r\n X-Note: a\r\n" + std::string(kHost) + "\r\n", 400},
      {"NUL in a value", get("X-Note: a\0b\r\n"s), 400},
      {"DEL in a value", get("X-Note: a\x7f\r\n"), 400},
      {"bad character in a name", get("X(Note): a\r\n"), 400},
      {"double space before the target",
       "GET  /api/v1/health HTTP/1.1\r\n" + std::string(kHost) + "\r\n", 400},
      {"double space before the version",
       "GET /api/v1/health  HTTP/1.1\r\n" + std::string(kHost) + "\r\n", 400},
      {"lines ending in LF alone", "GET /api/v1/health HTTP/1.1\nHost: 127.0.0.1\n\n", 400},
      {"a CR alone", "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\rX: y\r\n\r\n", 400},
      {"unknown version", "GET /api/v1/health HTTP/1.2\r\n" + std::string(kHost) + "\r\n", 400},
      {"no version", "GET /api/v1/health\r\n" + std::string(kHost) + "\r\n", 400},
      {"no Host", "GET /api/v1/health HTTP/1.1\r\n\r\n", 400},
      {"two Host fields", get("Host: 127.0.0.1\r\n"), 400},
      {"malformed percent escape", "GET /api/v1/%zz HTTP/1.1\r\n" + std::string(kHost) + "\r\n",
       400},
      {"target in asterisk form", "OPTIONS * HTTP/1.1\r\n" + std::string(kHost) + "\r\n", 400},
      {"Content-Length and Transfer-Encoding",
       post("Content-Length: 13\r\nTransfer-Encoding: chunked\r\n",
            "d\r\n" + body + "\r\n0\r\n\r\n"),
       400},
      {"two different Content-Lengths", post("Content-Length: 13\r\nContent-Length: 14\r\n", body),
       400},
      {"negative Content-Length", post("Content-Length: -1\r\n", body), 400},
      {"Content-Length not a number", post("Content-Length: 13x\r\n", body), 400},
      {"coding other than chunked", post("Transfer-Encoding: gzip\r\n", body), 400},
      {"chunked after another coding",
       post("Transfer-Encoding: gzip, chunked\r\n", "d\r\n" + body + "\r\n0\r\n\r\n"), 400},
      {"chunked after another coding, in two fields",
       post("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
            "d\r\n" + body + "\r\n0\r\n\r\n"),
       400},
      {"chunked in HTTP/1.0",
       "POST /api/v1/tools/mcc/run HTTP/1.0\r\n" + std::string(kHost) +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nd\r\n" + body +
           "\r\n0\r\n\r\n",
       400},
      {"chunk size not hex",
       post("Transfer-Encoding: chunked\r\n", "zz\r\n" + body + "\r\n0\r\n\r\n"), 400},
      {"chunk size overflowing",
       post("Transfer-Encoding: chunked\r\n", "1ffffffffffffffff\r\n" + body + "\r\n0\r\n\r\n"),
       400},
      {"chunk without its CR LF",
       post("Transfer-Encoding: chunked\r\n", "d\r\n" + body + "XX0\r\n\r\n"), 400},
      {"absolute target naming another host",
       "GET http://attacker.example/api/v1/health HTTP/1.1\r\n" + std::string(kHost) + "\r\n", 421},
  };
  const int port = service_->port();
  for (const Hostile& h : rows) {
    SCOPED_TRACE(h.name);
    RawConnection c(port);
    ASSERT_TRUE(c.connected());
    c.Send(h.request);
    const Response r = c.Read();
    EXPECT_EQ(r.status, h.status) << r.head;
    EXPECT_NE(r.head.find("Content-Type: application/json"), std::string::npos) << r.head;
    EXPECT_TRUE(r.body.starts_with("{\"error\":")) << r.body;
    if (h.status == 400) {
      EXPECT_TRUE(c.Closes()) << "the connection stayed open";
    }
    EXPECT_EQ(Raw("GET", "/api/v1/health").status, 200) << "the service stopped answering";
  }
}

// What strict parsing still lets through, on one kept-alive connection.
TEST_F(ServiceTest, WellFormedRequestsPass) {
  Start();
  const std::string body = R"({"mcc":"262"})";
  const std::vector<std::pair<std::string, std::string>> rows{
      {"plain GET", get("")},
      {"empty lines before the request line", "\r\n\r\n" + get("")},
      {"tab and spaces around a value", get("X-Note: \t a b \t\r\n")},
      {"bytes above 0x7F in a value", get("X-Note: caf\xc3\xa9\r\n")},
      {"Content-Length body", post("Content-Length: 13\r\n", body)},
      {"chunked body in pieces with an extension and a trailer",
       post("Transfer-Encoding: chunked\r\n",
            "4;note=x\r\n{\"mc\r\n9\r\nc\":\"262\"}\r\n0\r\nX-Trailer: 1\r\n\r\n")},
      {"absolute target naming this host",
       "GET http://127.0.0.1/api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"percent escapes in the path",
       "GET /api/v1/%68ealth HTTP/1.1\r\n" + std::string(kHost) + "\r\n"},
      {"a query", "GET /api/v1/health?x=1 HTTP/1.1\r\n" + std::string(kHost) + "\r\n"},
  };
  RawConnection c(service_->port());
  ASSERT_TRUE(c.connected());
  for (const auto& [name, request] : rows) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(c.Send(request));
    const Response r = c.Read();
    EXPECT_EQ(r.status, 200) << r.head << r.body;
  }
  // HTTP/1.0 gets its reply and the connection ends, unless it asks to keep it.
  RawConnection old(service_->port());
  old.Send("GET /api/v1/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(old.Read().status, 200);
  EXPECT_TRUE(old.Closes());
}

// The connection ends with an event stream, and the stream's head says so:
// a request sent behind it gets no reply.
TEST_F(ServiceTest, AnEventStreamSaysItEndsItsConnection) {
  Start();
  auto created = client_->CreateReport(context::Context::Background(), "example.net", "historic");
  ASSERT_TRUE(created) << created.error().message;
  Follow(created->ID);  // finished, so the stream below ends by itself
  RawConnection c(service_->port());
  c.Send("GET /api/v1/reports/" + created->ID + "/events HTTP/1.1\r\n" + kHost + "\r\n" + get(""));
  const Response r = c.Read();
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.head.find("Connection: close\r\n"), std::string::npos) << r.head;
  EXPECT_TRUE(c.Closes());
}

// The answer to HEAD is a head alone, so the next reply on the connection
// starts where the head ends.
TEST_F(ServiceTest, HeadIsAnsweredWithoutABody) {
  Start();
  RawConnection c(service_->port());
  const std::string request = std::string(" /api/v1/health HTTP/1.1\r\n") + kHost + "\r\n";
  c.Send("HEAD" + request + "GET" + request);
  const Response head = c.Read(std::chrono::seconds(10), true);
  EXPECT_NE(head.status, 0);
  const Response next = c.Read();
  EXPECT_EQ(next.head.rfind("HTTP/1.1 200 ", 0), 0u) << next.head;
  EXPECT_NE(next.body.find("\"service\""), std::string::npos) << next.body;
}

// A client that announces its body waits for "100 Continue" before sending it.
TEST_F(ServiceTest, ExpectContinueIsAnswered) {
  Start();
  RawConnection c(service_->port());
  c.Send(post("Content-Length: 13\r\nExpect: 100-continue\r\n", ""));
  EXPECT_EQ(c.Read().status, 100);
  c.Send(R"({"mcc":"262"})");
  const Response r = c.Read();
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("Germany"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace servicetest
