#include "service/tools/mail/dane.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>

#include "service/net/records/tags.h"
#include "service/net/reply.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"
#include "text/hex.h"

namespace service::tools {
namespace {

std::string hex(const unsigned char* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += text::HexDigit(p[i] >> 4);
    out += text::HexDigit(p[i]);
  }
  return out;
}

// The bytes a TLSA selector names: the whole certificate (0) or its
// SubjectPublicKeyInfo (1).
std::string selected(const std::string& der, int selector) {
  if (selector == 0) return der;
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x) return "";
  unsigned char* spki = nullptr;
  const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &spki);
  std::string out =
      n > 0 ? std::string(reinterpret_cast<const char*>(spki), static_cast<std::size_t>(n)) : "";
  OPENSSL_free(spki);
  X509_free(x);
  return out;
}

// The association data of `bytes` for a matching type: the bytes
// themselves (0), SHA-256 (1) or SHA-512 (2), in hexadecimal.
std::string associated(const std::string& bytes, int matchingType) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (matchingType == 0) return hex(p, bytes.size());
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const EVP_MD* alg = matchingType == 1 ? EVP_sha256() : EVP_sha512();
  if (EVP_Digest(p, bytes.size(), md, &len, alg, nullptr) != 1) return "";
  return hex(md, len);
}

}  // namespace

std::vector<TlsaMatch> MatchTlsa(const std::vector<dns::Record>& tlsa,
                                 const std::vector<egress::Certificate>& chain) {
  std::vector<TlsaMatch> out;
  for (const dns::Record& r : tlsa) {
    if (r.type != "TLSA" || r.data.size() != 4) continue;
    TlsaMatch m;
    m.usage = std::atoi(r.data[0].c_str());
    m.selector = std::atoi(r.data[1].c_str());
    m.matchingType = std::atoi(r.data[2].c_str());
    m.data = text::AsciiLower(r.data[3]);
    if (m.usage < 0 || m.usage > 3 || m.selector < 0 || m.selector > 1 || m.matchingType < 0 ||
        m.matchingType > 2) {
      m.note = "an unknown usage, selector or matching type: the record is ignored";
      out.push_back(std::move(m));
      continue;
    }
    // The end-entity usages name the leaf; the trust-anchor usages a
    // certificate above it.
    const bool leaf = m.usage == 1 || m.usage == 3;
    for (std::size_t i = leaf ? 0 : 1;
         i < (leaf ? std::min<std::size_t>(1, chain.size()) : chain.size()); ++i) {
      const std::string bytes = selected(chain[i].der, m.selector);
      if (!bytes.empty() && associated(bytes, m.matchingType) == m.data) {
        m.matches = true;
        m.certificate = static_cast<int>(i);
        break;
      }
    }
    if (m.usage < 2) m.note = "a PKIX usage, which SMTP does not rely on (RFC 7672)";
    out.push_back(std::move(m));
  }
  return out;
}

wire::Value TlsaJson(const std::vector<TlsaMatch>& matches) {
  wire::List l;
  static constexpr const char* kUsages[] = {"PKIX-TA", "PKIX-EE", "DANE-TA", "DANE-EE"};
  for (const TlsaMatch& m : matches) {
    wire::Map j{{"usage", Number(m.usage)},
                {"selector", Number(m.selector)},
                {"matching_type", Number(m.matchingType)},
                {"data", Text(m.data)},
                {"matches", Bool(m.matches)}};
    if (m.usage >= 0 && m.usage <= 3) j["usage_name"] = Text(kUsages[m.usage]);
    if (m.matches) j["certificate"] = Number(m.certificate);
    if (!m.note.empty()) j["note"] = Text(m.note);
    l.push_back(MapValue(std::move(j)));
  }
  return wire::Value::Of(std::move(l));
}

}  // namespace service::tools
