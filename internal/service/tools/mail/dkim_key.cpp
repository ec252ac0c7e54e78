#include "service/tools/mail/dkim_key.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <optional>

#include "service/net/records/tags.h"
#include "service/tools/net_names.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

// The bytes of base64 text (white space skipped), or nullopt for text that
// is not base64.
std::optional<std::string> decodeBase64(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
  }
  if (clean.empty()) return std::nullopt;
  while (clean.size() % 4 != 0) clean += '=';  // some publishers leave the padding out
  std::string out(clean.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(clean.data()),
                                static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = clean.size(); i > 0 && clean[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

// The size in bits of an RSA key given as SubjectPublicKeyInfo (what RFC
// 6376 asks for) or as a bare RSAPublicKey; 0 when it is neither.
int rsaBits(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  if (!key) {
    p = reinterpret_cast<const unsigned char*>(der.data());
    key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
  }
  if (!key) return 0;
  const int bits = EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? EVP_PKEY_get_bits(key) : 0;
  EVP_PKEY_free(key);
  return bits;
}

std::vector<std::string> colonList(const std::string& v) {
  std::vector<std::string> out;
  for (const std::string& part : records::Split(v, ':')) out.push_back(text::AsciiLower(part));
  return out;
}

}  // namespace

DkimKey ParseDkimKey(std::string_view record) {
  DkimKey k;
  const records::TagList tags = records::ParseTags(record);
  for (const std::string& e : tags.errors) k.errors.push_back(e);
  if (const std::string* v = tags.Find("v")) {
    k.version = *v;
    if (*v != "DKIM1") k.errors.push_back("v= must be DKIM1, not \"" + *v + "\"");
    if (tags.tags.front().first != "v") k.errors.push_back("v= must be the first tag");
  }
  if (const std::string* t = tags.Find("k")) k.keyType = text::AsciiLower(*t);
  if (const std::string* h = tags.Find("h")) k.hashes = colonList(*h);
  if (const std::string* s = tags.Find("s")) k.services = colonList(*s);
  if (const std::string* t = tags.Find("t")) k.flags = colonList(*t);
  if (const std::string* n = tags.Find("n")) k.notes = *n;
  for (const std::string& f : k.flags) {
    k.testing = k.testing || f == "y";
    k.strictSubdomains = k.strictSubdomains || f == "s";
  }
  const std::string* p = tags.Find("p");
  if (!p) {
    k.errors.push_back("the record has no p= tag, so it holds no key");
  } else if (p->empty()) {
    k.revoked = true;
  } else if (auto der = decodeBase64(*p); !der) {
    k.errors.push_back("p= is not base64");
  } else if (k.keyType == "rsa") {
    k.bits = rsaBits(*der);
    if (k.bits == 0) {
      k.errors.push_back("p= holds no RSA public key");
    } else if (k.bits < 1024) {
      k.errors.push_back("the RSA key has " + std::to_string(k.bits) +
                         " bits; verifiers must refuse keys under 1024 bits (RFC 8301)");
    } else if (k.bits < 2048) {
      k.warnings.push_back("the RSA key has " + std::to_string(k.bits) +
                           " bits; 2048 bits are advised");
    }
  } else if (k.keyType == "ed25519") {
    if (der->size() == 32) {
      k.bits = 256;
    } else {
      k.errors.push_back("an Ed25519 key must be 32 bytes, not " + std::to_string(der->size()));
    }
  } else {
    k.errors.push_back("k=" + k.keyType + " is not a key type verifiers know (rsa, ed25519)");
  }
  if (!k.hashes.empty() &&
      std::find(k.hashes.begin(), k.hashes.end(), "sha256") == k.hashes.end()) {
    k.warnings.push_back("h= allows only " + k.hashes[0] +
                         "; verifiers refuse SHA-1 signatures (RFC 8301)");
  }
  if (!k.services.empty() &&
      std::find(k.services.begin(), k.services.end(), "*") == k.services.end() &&
      std::find(k.services.begin(), k.services.end(), "email") == k.services.end()) {
    k.errors.push_back("s= does not include email, so the key is not for mail");
  }
  if (k.testing)
    k.warnings.push_back("t=y: the domain is testing DKIM, and verifiers may ignore failures");
  return k;
}

}  // namespace service::tools
