// The TLS context of a service that serves HTTPS: the certificate chain and
// its key, TLS 1.2 and later only.

#include <string>

#include "service/http/server_impl.h"

namespace service::http {

wire::Expected<void> Server::Impl::loadTls() {
  if (config.tlsCert.empty()) return {};
  tls.emplace(asio::ssl::context::tls_server);
  tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                   asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
  error_code ec;
  tls->use_certificate_chain_file(config.tlsCert, ec);
  if (ec)
    return wire::Fail("cannot load the TLS certificate " + config.tlsCert + ": " + ec.message());
  tls->use_private_key_file(config.tlsKey, asio::ssl::context::pem, ec);
  if (ec) return wire::Fail("cannot load the TLS key " + config.tlsKey + ": " + ec.message());
  if (SSL_CTX_check_private_key(tls->native_handle()) != 1) {
    return wire::Fail("the TLS key " + config.tlsKey + " does not belong to the certificate " +
                      config.tlsCert);
  }
  return {};
}

}  // namespace service::http
