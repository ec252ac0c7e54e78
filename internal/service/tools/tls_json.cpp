#include "service/tools/tls_json.h"

#include "service/net/reply.h"
#include "service/tools/net_names.h"

namespace service::tools {

wire::Value CertificateJson(const egress::Certificate& c) {
  return MapValue({{"subject", Text(c.subject)},
                   {"issuer", Text(c.issuer)},
                   {"serial", Text(c.serial)},
                   {"not_before", Text(c.notBefore)},
                   {"not_after", Text(c.notAfter)},
                   {"days_left", Number(static_cast<double>(c.daysLeft))},
                   {"names", Texts(c.names)},
                   {"signature_algorithm", Text(c.signatureAlgorithm)}});
}

wire::Map TlsSessionJson(const egress::TlsSession& t) {
  wire::List chain;
  for (const egress::Certificate& c : t.chain) chain.push_back(CertificateJson(c));
  wire::Map m{{"protocol", Text(t.protocol)},
              {"cipher", Text(t.cipher)},
              {"cipher_bits", Number(t.cipherBits)},
              {"verified", Bool(t.verified)},
              {"verify_result", Text(t.verifyResult)},
              {"name_matches", Bool(t.nameMatches)},
              {"chain", wire::Value::Of(std::move(chain))}};
  if (!t.chain.empty()) {
    m["certificate"] = CertificateJson(t.chain.front());
    m["days_left"] = Number(static_cast<double>(t.chain.front().daysLeft));
  }
  return m;
}

}  // namespace service::tools
