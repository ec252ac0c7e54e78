#include "tls_server.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>

namespace testnet {

void* NewServerContext(const std::string& dnsName, int daysValid, std::string* der) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
  X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(daysValid) * 86400);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(dnsName.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  const std::string san = "DNS:" + dnsName;
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, san.c_str())) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());
  if (der) {
    unsigned char* bytes = nullptr;
    const int n = i2d_X509(cert, &bytes);
    der->assign(reinterpret_cast<const char*>(bytes), n > 0 ? static_cast<std::size_t>(n) : 0);
    OPENSSL_free(bytes);
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

TlsServer::TlsServer(const std::string& dnsName, int daysValid) {
  // Both ends write to sockets the other end may have closed already (the
  // session tickets, close_notify); as in velmora-service, whose main
  // ignores SIGPIPE, that must be an EPIPE, not the end of the test process.
  std::signal(SIGPIPE, SIG_IGN);
  ctx_ = NewServerContext(dnsName, daysValid);
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { serve(fd); });
}

TlsServer::~TlsServer() {
  listener_.reset();
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void TlsServer::serve(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    char buf[64];
    SSL_read(ssl, buf, sizeof buf);  // returns when the client closes
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
}

}  // namespace testnet
