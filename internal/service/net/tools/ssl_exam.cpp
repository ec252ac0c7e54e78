#include "service/net/egress/pin.h"
#include "service/net/egress/tls_probe.h"
#include "service/net/tools/input.h"
#include "service/net/tools/net_tools.h"
#include "service/net/tools/reply.h"

namespace service::net::tools {
namespace {

wire::Value certJson(const egress::Certificate& c) {
  return MapValue({{"subject", Text(c.subject)},
                   {"issuer", Text(c.issuer)},
                   {"serial", Text(c.serial)},
                   {"not_before", Text(c.notBefore)},
                   {"not_after", Text(c.notAfter)},
                   {"days_left", Number(static_cast<double>(c.daysLeft))},
                   {"names", Texts(c.names)},
                   {"signature_algorithm", Text(c.signatureAlgorithm)}});
}

}  // namespace

wire::Expected<wire::Map> SslExam(const Env& env, std::string_view input) {
  auto target = ReadHostPort(input, 443);
  if (!target) return std::unexpected(wire::Wrap("ssl-exam: ", target.error()));
  auto pin = egress::ResolvePinned(env.resolver, target->host, target->port, env.egress);
  if (!pin) return std::unexpected(wire::Wrap("ssl-exam: ", pin.error()));
  auto tls = egress::ProbeTls(*pin, env.connectTimeout);
  if (!tls) {
    return std::unexpected(wire::Wrap("ssl-exam: " + target->host + " port " +
                                          std::to_string(target->port) + " (" +
                                          pin->address.text() + "): ",
                                      tls.error()));
  }
  wire::List chain;
  for (const auto& c : tls->chain) chain.push_back(certJson(c));
  wire::Map reply{{"target", Text(std::string(input))},
                  {"host", Text(target->host)},
                  {"port", Number(target->port)},
                  {"address", Text(pin->address.text())},
                  {"protocol", Text(tls->protocol)},
                  {"cipher", Text(tls->cipher)},
                  {"cipher_bits", Number(tls->cipherBits)},
                  {"verified", Bool(tls->verified)},
                  {"verify_result", Text(tls->verifyResult)},
                  {"name_matches", Bool(tls->nameMatches)},
                  {"chain", wire::Value::Of(std::move(chain))}};
  if (!tls->chain.empty()) {
    reply["certificate"] = certJson(tls->chain.front());
    reply["days_left"] = Number(static_cast<double>(tls->chain.front().daysLeft));
  }
  return reply;
}

}  // namespace service::net::tools
