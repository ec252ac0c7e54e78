#include "tls_web_server.h"

#include <openssl/ct.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <stdexcept>
#include <vector>

namespace testnet {
namespace {

// Chooses h2 when the client offers it, else whatever it offers first.
int selectH2(SSL*, const unsigned char** out, unsigned char* outLen, const unsigned char* in,
             unsigned inLen, void*) {
  for (unsigned i = 0; i < inLen; i += 1u + in[i]) {
    if (in[i] == 2 && i + 3 <= inLen && in[i + 1] == 'h' && in[i + 2] == '2') {
      *out = in + i + 1;
      *outLen = 2;
      return SSL_TLSEXT_ERR_OK;
    }
  }
  return SSL_TLSEXT_ERR_NOACK;
}

// Timestamps from made-up logs: what a CA embeds, without a real signature.
void addScts(X509* cert, int count) {
  STACK_OF(SCT)* list = sk_SCT_new_null();
  for (int i = 0; i < count; ++i) {
    SCT* s = SCT_new();
    SCT_set_version(s, SCT_VERSION_V1);
    SCT_set_log_entry_type(s, CT_LOG_ENTRY_TYPE_PRECERT);
    std::vector<unsigned char> id(32, static_cast<unsigned char>(0xa0 + i));
    SCT_set1_log_id(s, id.data(), id.size());
    SCT_set_timestamp(s, 1767225600000ULL + static_cast<std::uint64_t>(i) * 1000);  // 2026-01-01
    SCT_set_signature_nid(s, NID_ecdsa_with_SHA256);
    std::vector<unsigned char> sig(70, 0x30);
    SCT_set1_signature(s, sig.data(), sig.size());
    sk_SCT_push(list, s);
  }
  X509_add1_ext_i2d(cert, NID_ct_precert_scts, list, 0, 0);
  SCT_LIST_free(list);
}

}  // namespace

TlsWebServer::TlsWebServer(const TlsWebOptions& options) {
  std::signal(SIGPIPE, SIG_IGN);  // a client may close first
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 5151);
  X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 86400);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(options.dnsName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  const std::string san = "DNS:" + options.dnsName;
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, san.c_str())) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (options.embeddedScts > 0) addScts(cert, options.embeddedScts);
  X509_sign(cert, key, EVP_sha256());
  const bool h2 = options.alpnH2;
  server_ = std::make_unique<httplib::SSLServer>([cert, key, h2](SSL_CTX& ctx) {
    SSL_CTX_use_certificate(&ctx, cert);
    SSL_CTX_use_PrivateKey(&ctx, key);
    if (h2) SSL_CTX_set_alpn_select_cb(&ctx, &selectH2, nullptr);
    return true;
  });
  X509_free(cert);
  EVP_PKEY_free(key);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("TlsWebServer: cannot listen");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::yield();
}

TlsWebServer::~TlsWebServer() {
  server_->stop();
  thread_.join();
}

}  // namespace testnet
