// What keeps web pages out: the Host and Origin a request carries and the
// type of a POST body; and the exact form of the bearer header.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "service/http/gate.h"
#include "service_fixture.h"

namespace servicetest {
namespace {

using namespace std::string_literals;

struct Case {
  std::string fields;  // header lines, each ending in CR LF
  int status;
};

std::string healthWith(const std::string& fields) {
  return "GET /api/v1/health HTTP/1.1\r\n" + fields + "\r\n";
}

TEST_F(ServiceTest, OnlyTheServicesOwnNamesAndOriginsAreServed) {
  auto config = TestConfig();
  config.allowHosts = {"velmora.internal"};
  Start(config);
  const std::string port = std::to_string(service_->port());
  const std::string own = "Host: 127.0.0.1:" + port + "\r\n";
  const std::vector<Case> rows{
      {own, 200},
      {"Host: localhost\r\n", 200},
      {"Host: LocalHost:" + port + "\r\n", 200},
      {"Host: [::1]:" + port + "\r\n", 200},
      {"Host: velmora.internal\r\n", 200},  // --allow-host
      {"Host: attacker.example\r\n", 421},
      {"Host: attacker.example:" + port + "\r\n", 421},
      {"Host: 127.0.0.1.attacker.example\r\n", 421},
      {"Host: localhost:http\r\n", 421},
      {"Host: localhost:65535\r\n", 200},
      {"Host: [::1]:65536\r\n", 421},
      {"Host: \r\n", 421},
      {own + "Origin: http://127.0.0.1:" + port + "\r\n", 200},
      {own + "Origin: https://localhost\r\n", 200},
      {own + "Origin: http://velmora.internal:8080\r\n", 200},
      {own + "Origin: http://attacker.example\r\n", 403},
      {own + "Origin: http://localhost.attacker.example\r\n", 403},
      {own + "Origin: null\r\n", 403},
      {own + "Origin: file://\r\n", 403},
      {own + "Origin: ftp://localhost\r\n", 403},
  };
  for (const Case& c : rows) {
    SCOPED_TRACE(c.fields);
    const Response r = Exchange(service_->port(), healthWith(c.fields));
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status != 200) {
      EXPECT_TRUE(r.body.starts_with("{\"error\":")) << r.body;
    }
  }
}

// The address the service listens on is one of its own names, whatever it
// is; a request without a Host, or with two, is refused with its reason.
TEST(Gate, TheListenAddressIsAnOwnNameAndTheHostMustBeOne) {
  for (const auto& [listen, asHost] : std::vector<std::pair<std::string, std::string>>{
           {"127.0.0.2", "127.0.0.2:8081"}, {"::1", "[::1]"}, {"fd00::7", "[FD00::7]:80"}}) {
    SCOPED_TRACE(listen);
    service::Config config;
    config.host = listen;
    const service::http::Gate gate(config);
    EXPECT_TRUE(gate.OwnHost(asHost));
    EXPECT_FALSE(gate.OwnHost("127.0.0.3"));
  }
  service::Config config;
  config.host = "127.0.0.1";
  const service::http::Gate gate(config);
  service::http::Request r;
  r.method = "GET";
  r.host = "127.0.0.1";
  for (const auto& [count, message] : std::vector<std::pair<std::size_t, std::string>>{
           {0, "the request has no Host header"},
           {2, "the request has more than one Host header"}}) {
    r.hostCount = count;
    const auto refused = gate.Check(r);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_NE(refused->body.find(message), std::string::npos) << refused->body;
  }
  r.hostCount = 1;
  EXPECT_FALSE(gate.Check(r));
}

TEST_F(ServiceTest, PostBodiesMustBeJson) {
  Start();
  const std::vector<std::pair<std::string, int>> rows{
      {"Content-Type: application/json\r\n", 200},
      {"Content-Type: application/json; charset=utf-8\r\n", 200},
      {"Content-Type: Application/JSON\r\n", 200},
      {"", 415},
      {"Content-Type: text/plain\r\n", 415},
      {"Content-Type: application/x-www-form-urlencoded\r\n", 415},
      {"Content-Type: multipart/form-data; boundary=x\r\n", 415},
      {"Content-Type: application/jsonx\r\n", 415},
  };
  const std::string body = R"({"mcc":"262"})";
  for (const auto& [type, status] : rows) {
    SCOPED_TRACE(type);
    const Response r =
        Exchange(service_->port(), "POST /api/v1/tools/mcc/run HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                       type + "Content-Length: 13\r\n\r\n" + body);
    EXPECT_EQ(r.status, status) << r.body;
  }
}

// The header must be the scheme "Bearer" (in any letter case), one space and
// the token: no white space around it, nothing after it, one header only.
TEST_F(ServiceTest, BearerHeaderMustMatchExactly) {
  auto config = TestConfig();
  config.token = "s3cret";
  Start(config);
  const std::vector<Case> rows{
      {"Authorization: Bearer s3cret\r\n", 200},
      {"authorization:Bearer s3cret\r\n", 200},  // the name's case and the space are free
      {"", 401},
      {"Authorization: Bearer s3cret \r\n", 401},
      {"Authorization: Bearer s3cret\t\r\n", 401},
      {"Authorization: Bearer  s3cret\r\n", 401},
      {"Authorization: bearer s3cret\r\n", 200},
      {"Authorization: BEARER s3cret\r\n", 200},
      {"Authorization: Bearer S3CRET\r\n", 401},
      {"Authorization: Bearer s3cretX\r\n", 401},
      {"Authorization: Bearer s3cre\r\n", 401},
      {"Authorization: Bearer s3cret\r\nAuthorization: Bearer s3cret\r\n", 401},
      {"Authorization: Bearer s3cret\0junk\r\n"s, 400},
  };
  for (const Case& c : rows) {
    SCOPED_TRACE(c.fields);
    const Response r = Exchange(service_->port(), healthWith("Host: 127.0.0.1\r\n" + c.fields));
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 401) {
      EXPECT_NE(r.head.find("WWW-Authenticate: Bearer"), std::string::npos) << r.head;
    }
  }
}

}  // namespace
}  // namespace servicetest
