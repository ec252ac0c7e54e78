#include "smtp_server.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <csignal>

#include "text/ascii_case.h"
#include "text/hex.h"
#include "tls_server.h"

namespace testnet {
namespace {

// One side of the conversation, clear or under TLS.
struct Channel {
  int fd;
  SSL* ssl = nullptr;
  std::string buffer{};

  bool write(const std::string& s) {
    if (ssl) return SSL_write(ssl, s.data(), static_cast<int>(s.size())) > 0;
    return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }
  // A line without its CRLF, or false when the client is gone or silent.
  bool readLine(std::string& line) {
    while (true) {
      if (const auto nl = buffer.find('\n'); nl != std::string::npos) {
        line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      char chunk[512];
      const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk)
                        : static_cast<int>(recv(fd, chunk, sizeof chunk, 0));
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

SmtpServer::SmtpServer(SmtpScript script) : script_(std::move(script)) {
  std::signal(SIGPIPE, SIG_IGN);  // the client may close first, as the service's main allows
  ctx_ = NewServerContext(script_.tlsName.empty() ? "mx.test" : script_.tlsName, script_.tlsDays,
                          &der_);
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { converse(fd); });
}

SmtpServer::~SmtpServer() {
  listener_.reset();
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<std::string> SmtpServer::commands() const {
  std::lock_guard l(mu_);
  return commands_;
}

void SmtpServer::converse(int fd) {
  Channel ch{fd};
  if (script_.greeting.empty()) {
    std::string ignored;
    ch.readLine(ignored);  // until the client gives up or the read times out
    return;
  }
  if (!ch.write(script_.greeting + "\r\n")) return;
  std::string line;
  while (ch.readLine(line)) {
    {
      std::lock_guard l(mu_);
      commands_.push_back(line);
    }
    const std::string verb = text::AsciiUpper(line.substr(0, line.find(' ')));
    if (verb == "EHLO") {
      std::string reply =
          "250" + std::string(script_.extensions.empty() ? " " : "-") + "mx.test greets you";
      for (std::size_t i = 0; i < script_.extensions.size(); ++i) {
        reply += "\r\n250" + std::string(i + 1 == script_.extensions.size() ? " " : "-") +
                 script_.extensions[i];
      }
      ch.write(reply + "\r\n");
    } else if (verb == "STARTTLS" && !ch.ssl && !script_.tlsName.empty()) {
      ch.write("220 2.0.0 Ready to start TLS\r\n");
      ch.ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
      SSL_set_fd(ch.ssl, fd);
      if (SSL_accept(ch.ssl) != 1) break;
    } else if (verb == "STARTTLS") {
      ch.write("454 4.7.0 TLS not available\r\n");
    } else if (verb == "QUIT") {
      ch.write("221 2.0.0 Bye\r\n");
      break;
    } else {
      ch.write("502 5.5.2 Command not recognized\r\n");
    }
  }
  if (ch.ssl) {
    SSL_shutdown(ch.ssl);
    SSL_free(ch.ssl);
  }
}

std::string SpkiSha256(const std::string& certDer) {
  const auto* p = reinterpret_cast<const unsigned char*>(certDer.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(certDer.size()));
  unsigned char* spki = nullptr;
  const int n = x ? i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &spki) : 0;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(spki, static_cast<std::size_t>(n > 0 ? n : 0), md, &len, EVP_sha256(), nullptr);
  OPENSSL_free(spki);
  X509_free(x);
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += text::HexDigit(md[i] >> 4);
    out += text::HexDigit(md[i]);
  }
  return out;
}

}  // namespace testnet
