#pragma once

#include "service/net/egress/tls_probe.h"
#include "service/tools/net_names.h"
#include "wire/object.h"

namespace service::tools {

// A TLS session as reply JSON: "protocol", "cipher", "cipher_bits",
// "verified", "verify_result", "name_matches", the "chain" (leaf first) and
// the leaf again as "certificate" with its "days_left". Any thread.
wire::Map TlsSessionJson(const egress::TlsSession& t);

// One certificate: subject, issuer, serial, validity, days left, names,
// signature algorithm.
wire::Value CertificateJson(const egress::Certificate& c);

}  // namespace service::tools
