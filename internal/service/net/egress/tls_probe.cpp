#include "service/net/egress/tls_probe.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>

namespace service::net::egress {
namespace {

struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};

std::string opensslError() {
  const unsigned long e = ERR_get_error();
  if (e == 0) return "connection closed during the handshake";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

std::string nameText(X509_NAME* n) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  X509_NAME_print_ex(bio.get(), n, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string timeText(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return "";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

Certificate describe(X509* x) {
  Certificate c;
  c.subject = nameText(X509_get_subject_name(x));
  c.issuer = nameText(X509_get_issuer_name(x));
  if (BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get_serialNumber(x), nullptr)) {
    char* hex = BN_bn2hex(bn);
    c.serial = hex ? hex : "";
    OPENSSL_free(hex);
    BN_free(bn);
  }
  c.notBefore = timeText(X509_get0_notBefore(x));
  c.notAfter = timeText(X509_get0_notAfter(x));
  int days = 0, secs = 0;
  if (ASN1_TIME_diff(&days, &secs, nullptr, X509_get0_notAfter(x)) == 1) {
    c.daysLeft = days;
    if (days == 0 && secs < 0) c.daysLeft = -1;
  }
  c.signatureAlgorithm = OBJ_nid2ln(X509_get_signature_nid(x));
  unsigned char* der = nullptr;
  const int derLen = i2d_X509(x, &der);
  if (derLen > 0)
    c.der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derLen));
  OPENSSL_free(der);
  auto* sans =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(x, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; sans && i < sk_GENERAL_NAME_num(sans); ++i) {
    const GENERAL_NAME* g = sk_GENERAL_NAME_value(sans, i);
    if (g->type == GEN_DNS) {
      const auto* d = ASN1_STRING_get0_data(g->d.dNSName);
      c.names.emplace_back(reinterpret_cast<const char*>(d),
                           static_cast<std::size_t>(ASN1_STRING_length(g->d.dNSName)));
    } else if (g->type == GEN_IPADD) {
      const int n = ASN1_STRING_length(g->d.iPAddress);
      Address a;
      a.v6 = n == 16;
      if (n == 4 || n == 16) {
        std::memcpy(a.bytes.data(), ASN1_STRING_get0_data(g->d.iPAddress),
                    static_cast<std::size_t>(n));
        c.names.push_back(a.text());
      }
    }
  }
  GENERAL_NAMES_free(sans);
  return c;
}

// Runs the handshake on the non-blocking socket. A per-read time-out alone
// would let a server that sends a byte now and then hold the probe for as
// long as it likes, so the whole handshake has one deadline.
wire::Expected<void> handshake(SSL* ssl, int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    ERR_clear_error();
    const int rc = SSL_connect(ssl);
    if (rc == 1) return {};
    const int e = SSL_get_error(ssl, rc);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
      return wire::Fail("TLS handshake: " + opensslError());
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return wire::Fail("TLS handshake: timed out");
    pollfd p{fd, static_cast<short>(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    const int n = poll(&p, 1, static_cast<int>(left.count()));
    if (n == 0) return wire::Fail("TLS handshake: timed out");
    if (n < 0 && errno != EINTR) {
      return wire::Fail(std::string("TLS handshake: poll: ") + std::strerror(errno));
    }
  }
}

}  // namespace

wire::Expected<TlsSession> ProbeTls(const Pinned& pin, std::chrono::milliseconds timeout,
                                    const std::vector<std::string>& alpn) {
  auto sock = ConnectPinned(pin, timeout);
  if (!sock) return std::unexpected(sock.error());
  return ProbeTlsOn(*sock, pin.host, timeout, alpn);
}

wire::Expected<TlsSession> ProbeTlsOn(const Socket& connection, std::string_view hostName,
                                      std::chrono::milliseconds timeout,
                                      const std::vector<std::string>& alpn) {
  const std::string host(hostName);
  std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return wire::Fail("TLS: " + opensslError());
  SSL_CTX_set_default_verify_paths(ctx.get());
  // Verification is reported, not enforced: an exam of a broken site must
  // still show its certificate.
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
  if (!ssl) return wire::Fail("TLS: " + opensslError());
  const bool literal = Address::Parse(host).has_value();
  if (!literal) SSL_set_tlsext_host_name(ssl.get(), host.c_str());
  if (!alpn.empty()) {
    std::string wireForm;  // each protocol name after its length byte
    for (const std::string& p : alpn) {
      wireForm.push_back(static_cast<char>(p.size()));
      wireForm += p;
    }
    SSL_set_alpn_protos(ssl.get(), reinterpret_cast<const unsigned char*>(wireForm.data()),
                        static_cast<unsigned>(wireForm.size()));
  }
  SSL_set_fd(ssl.get(), connection.get());
  if (auto h = handshake(ssl.get(), connection.get(), timeout); !h)
    return std::unexpected(h.error());

  TlsSession t;
  t.protocol = SSL_get_version(ssl.get());
  const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl.get());
  t.cipher = cipher ? SSL_CIPHER_get_name(cipher) : "";
  t.cipherBits = cipher ? SSL_CIPHER_get_bits(cipher, nullptr) : 0;
  const long vr = SSL_get_verify_result(ssl.get());
  t.verified = vr == X509_V_OK;
  t.verifyResult = X509_verify_cert_error_string(vr);
  if (STACK_OF(X509)* chain = SSL_get_peer_cert_chain(ssl.get())) {
    for (int i = 0; i < sk_X509_num(chain); ++i)
      t.chain.push_back(describe(sk_X509_value(chain, i)));
  }
  const unsigned char* chosen = nullptr;
  unsigned chosenLen = 0;
  SSL_get0_alpn_selected(ssl.get(), &chosen, &chosenLen);
  if (chosen) t.alpn.assign(reinterpret_cast<const char*>(chosen), chosenLen);
  if (X509* leaf = SSL_get1_peer_certificate(ssl.get())) {
    t.nameMatches = literal ? X509_check_ip_asc(leaf, host.c_str(), 0) == 1
                            : X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1;
    if (t.chain.empty()) t.chain.push_back(describe(leaf));
    X509_free(leaf);
  }
  SSL_shutdown(ssl.get());
  return t;
}

}  // namespace service::net::egress
