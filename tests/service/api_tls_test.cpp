// HTTPS with --tls-cert and --tls-key: a certificate made for the test,
// trusted by the test's client alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "tls_files.h"

namespace servicetest {
namespace {

TEST_F(ServiceTest, ServesHttpsWithTheGivenCertificate) {
  const TlsFiles files;
  auto config = TestConfig();
  config.tlsCert = files.cert;
  config.tlsKey = files.key;
  config.token = "tls-tok";
  Start(config);
  const std::string https = "https://127.0.0.1:" + std::to_string(service_->port());
  const RawReply health = Fetch("GET", https + "/api/v1/health", "",
                                {"Authorization: Bearer tls-tok"}, 10'000, files.cert);
  ASSERT_TRUE(health.error.empty()) << health.error;
  EXPECT_EQ(health.status, 200);
  EXPECT_NE(health.body.find("velmora-service"), std::string::npos);
  const RawReply run = Fetch("POST", https + "/api/v1/tools/mcc/run", R"({"mcc":"262"})",
                             {"Authorization: Bearer tls-tok"}, 10'000, files.cert);
  EXPECT_EQ(run.status, 200) << run.error;
  // The same limits hold behind TLS.
  const RawReply refused =
      Fetch("GET", https + "/api/v1/health", "",
            {"Authorization: Bearer tls-tok", "Host: attacker.example"}, 10'000, files.cert);
  EXPECT_EQ(refused.status, 421) << refused.error;
  // Plain HTTP on the TLS port gets no reply.
  EXPECT_EQ(
      Exchange(service_->port(), "GET /api/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").status,
      0);
}

TEST(ServiceTls, MissingOrMismatchedFilesStopTheStart) {
  const TlsFiles a, b;
  struct Row {
    std::string cert, key, message;
  };
  const std::vector<Row> rows{
      {"/nonexistent/cert.pem", a.key, "cannot load the TLS certificate /nonexistent/cert.pem"},
      {a.cert, "/nonexistent/key.pem", "cannot load the TLS key /nonexistent/key.pem"},
      {a.cert, b.key, "key values mismatch"},
  };
  for (const Row& r : rows) {
    auto config = TestConfig();
    config.dnsServer = "127.0.0.1:9";  // never asked: the service does not start
    config.tlsCert = r.cert;
    config.tlsKey = r.key;
    service::http::Service svc(config);
    auto port = svc.Start();
    ASSERT_FALSE(port);
    EXPECT_NE(port.error().message.find(r.message), std::string::npos) << port.error().message;
  }
}

}  // namespace
}  // namespace servicetest
