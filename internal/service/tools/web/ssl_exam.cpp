#include <chrono>

#include "service/net/egress/pin.h"
#include "service/net/egress/tls_probe.h"
#include "service/net/reply.h"
#include "service/tools/failure.h"
#include "service/tools/input.h"
#include "service/tools/net_names.h"
#include "service/tools/tls_json.h"
#include "service/tools/web/web_tools.h"

namespace service::tools {
wire::Expected<wire::Map> SslExam(const Env& env, std::string_view input) {
  auto target = ReadHostPort(input, 443);
  if (!target) return std::unexpected(wire::Wrap("ssl-exam: ", target.error()));
  const auto start = std::chrono::steady_clock::now();
  auto pin = egress::ResolvePinned(env.resolver, target->host, target->port, env.egress);
  if (!pin) return FailedAt("ssl-exam", "lookup", pin.error(), start);
  auto tls = egress::ProbeTls(*pin, env.connectTimeout);
  if (!tls) {
    return FailedAt("ssl-exam", "TLS handshake",
                    wire::Wrap(target->host + " port " + std::to_string(target->port) + " (" +
                                   pin->address.text() + "): ",
                               tls.error()),
                    start);
  }
  wire::Map reply = TlsSessionJson(*tls);
  reply["target"] = Text(std::string(input));
  reply["host"] = Text(target->host);
  reply["port"] = Number(target->port);
  reply["address"] = Text(pin->address.text());
  return reply;
}

}  // namespace service::tools
