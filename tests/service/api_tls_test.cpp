// HTTPS with --tls-cert and --tls-key: a certificate made for the test,
// trusted by the test's client alone.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "service_fixture.h"

namespace servicetest {
namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files in a
// directory of the test's own.
class TlsFiles {
 public:
  TlsFiles() {
    char dirTemplate[] = "/tmp/velmora-tls-XXXXXX";
    dir_ = mkdtemp(dirTemplate);
    cert = dir_ + "/cert.pem";
    key = dir_ + "/key.pem";
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, pkey);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(x, pkey, EVP_sha256());
    FILE* c = std::fopen(cert.c_str(), "w");
    PEM_write_X509(c, x);
    std::fclose(c);
    FILE* k = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(k, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(k);
    X509_free(x);
    EVP_PKEY_free(pkey);
  }
  ~TlsFiles() { std::filesystem::remove_all(dir_); }

  std::string cert, key;

 private:
  std::string dir_;
};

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
