#include "tool_zones.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "fixture_zones.h"

namespace testnet {
namespace {

std::string base64(const unsigned char* p, int n) {
  std::string out(static_cast<std::size_t>((n + 2) / 3 * 4 + 1), '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, n);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// A TXT record's text as character strings of at most 255 bytes, quoted.
std::string txt(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 255) {
    out += (out.empty() ? "\"" : " \"") + text.substr(i, 255) + "\"";
  }
  return out;
}

std::vector<std::string> dualZone(const char* serial) {
  return {
      std::string("dual.test. 3600 IN SOA ns1.dual.test. hostmaster.dual.test. ") + serial +
          " 7200 3600 1209600 3600",
      "dual.test. 3600 IN NS ns1.dual.test.",
      "dual.test. 3600 IN NS ns2.dual.test.",
      "ns1.dual.test. 3600 IN A 127.0.0.1",
      "ns2.dual.test. 3600 IN A 127.0.1.1",
      "dual.test. 300 IN A 192.0.2.60",
      "www.dual.test. 300 IN A 192.0.2.61",
  };
}

std::vector<std::string> splitZone(const char* serial) {
  return {
      std::string("split.test. 3600 IN SOA ns1.split.test. hostmaster.split.test. ") + serial +
          " 300 600 3600 172800",
      "split.test. 3600 IN NS ns1.split.test.",
      "split.test. 3600 IN NS ns2.split.test.",
      "ns1.split.test. 3600 IN A 127.0.0.1",
      "ns2.split.test. 3600 IN A 127.0.1.1",
      "ns3.split.test. 3600 IN A 127.0.0.2",
  };
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

std::string DkimPublicKey(int bits) {
  EVP_PKEY* key = bits > 0 ? EVP_RSA_gen(static_cast<unsigned>(bits))
                           : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!key) throw std::runtime_error("cannot make a key");
  std::string out;
  if (bits > 0) {
    unsigned char* der = nullptr;
    const int n = i2d_PUBKEY(key, &der);
    out = base64(der, n);
    OPENSSL_free(der);
  } else {
    unsigned char raw[32];
    std::size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &len);
    out = base64(raw, static_cast<int>(len));
  }
  EVP_PKEY_free(key);
  return out;
}

std::vector<std::string> ToolZones() {
  // Keys are made once for the whole run.
  static const std::string kStrong = DkimPublicKey(2048), kWeak = DkimPublicKey(1024),
                           kEd = DkimPublicKey(0);
  return joined({
      {
          // The name server of "test." (whose SOA the signed fixtures hold).
          "test. 3600 IN NS ns.nic.test.",
          "ns.nic.test. 3600 IN A 127.0.0.20",
          "probe.test. 300 IN A 192.0.2.53",
      },
      dualZone("2026010101"),
      splitZone("2"),
      {
          // CNAME chains: two hops to an address, a loop, and an alias of a name that is gone.
          "www.good.test. 300 IN CNAME web.good.test.",
          "web.good.test. 300 IN CNAME good.test.",
          "loop1.broken.test. 300 IN CNAME loop2.broken.test.",
          "loop2.broken.test. 300 IN CNAME loop1.broken.test.",
          "old.broken.test. 300 IN CNAME gone.missing.test.",
          // Services: two SIP targets, submission, and IMAP declined with ".".
          "_sip._tcp.good.test. 300 IN SRV 20 0 5060 sip2.good.test.",
          "_sip._tcp.good.test. 300 IN SRV 10 60 5060 sip.good.test.",
          "_submissions._tcp.good.test. 300 IN SRV 0 1 465 mx1.good.test.",
          "_imaps._tcp.good.test. 300 IN SRV 0 0 0 .",
          "sip.good.test. 300 IN A 192.0.2.70",
          "sip2.good.test. 300 IN A 192.0.2.71",
          // Targets a client cannot use: one without an address, one an alias.
          "_xmpp-client._tcp.broken.test. 300 IN SRV 0 5 5222 noaddr.broken.test.",
          "_imaps._tcp.broken.test. 300 IN SRV 0 5 993 www.good.test.",
          // An alias for another zone's apex: no zone of its own.
          "shop.good.test. 300 IN CNAME dual.test.",
          // Two PTR names; only the second resolves back.
          "27.2.0.192.in-addr.arpa. 300 IN PTR a-first.elsewhere.test.",
          "27.2.0.192.in-addr.arpa. 300 IN PTR second.good.test.",
          "second.good.test. 300 IN A 192.0.2.27",
          "multi.good.test. 300 IN TXT \"v=spf1 -all\"",
          "multi.good.test. 300 IN TXT \"example-site-verification=3f9a0c\"",
          "multi.good.test. 300 IN TXT \"part one, \" \"part two\"",
          "selector1._domainkey.good.test. 300 IN TXT " + txt("v=DKIM1; k=rsa; p=" + kStrong),
          "ed._domainkey.good.test. 300 IN TXT \"v=DKIM1; k=ed25519; p=" + kEd + "\"",
          "default._domainkey.broken.test. 300 IN TXT \"v=DKIM1; k=rsa; t=y; h=sha1; p=" + kWeak +
              "\"",
          "k1._domainkey.broken.test. 300 IN TXT \"v=DKIM1; p=\"",
          "bad._domainkey.broken.test. 300 IN TXT \"v=DKIM1; k=rsa; p=bm90IGEga2V5\"",
          // Mail hosts the SMTP tools talk to.
          "postbox.test. 3600 IN SOA ns1.good.test. hostmaster.postbox.test. 1 7200 3600 1209600 "
          "3600",
          "postbox.test. 300 IN MX 10 mx1.postbox.test.",
          "mx1.postbox.test. 300 IN A 127.0.0.1",
          "plain.test. 3600 IN SOA ns1.good.test. hostmaster.plain.test. 1 7200 3600 1209600 3600",
          "plain.test. 300 IN MX 10 mx.plain.test.",
          "mx.plain.test. 300 IN A 127.0.0.1",
          "nomail.test. 300 IN MX 0 .",
          "private.test. 300 IN MX 10 mx.private.test.",
          "mx.private.test. 300 IN A 10.0.0.25",
          "bare.test. 300 IN A 127.0.0.1",
          // A zone whose only name server is at a private address.
          "inside.test. 3600 IN SOA ns.inside.test. hostmaster.inside.test. 1 7200 3600 1209600 "
          "3600",
          "inside.test. 3600 IN NS ns.inside.test.",
          "ns.inside.test. 3600 IN A 10.0.0.53",
      },
  });
}

std::vector<std::string> PrimaryZones() { return joined({AllZones(), ToolZones()}); }

std::vector<std::string> SecondaryZones() {
  return joined({dualZone("2026010101"), splitZone("1")});
}

std::vector<std::string> TldZone() {
  return {
      "test. 3600 IN SOA ns.nic.test. hostmaster.nic.test. 1 7200 3600 1209600 3600",
      "test. 3600 IN NS ns.nic.test.",
      "ns.nic.test. 3600 IN A 127.0.0.20",
      "good.test. 3600 IN NS ns1.good.test.",
      "good.test. 3600 IN NS ns2.good.test.",
      "ns1.good.test. 3600 IN A 127.0.0.1",
      "ns2.good.test. 3600 IN A 127.0.0.1",
      "dual.test. 3600 IN NS ns1.dual.test.",
      "dual.test. 3600 IN NS ns2.dual.test.",
      "ns1.dual.test. 3600 IN A 127.0.0.1",
      "ns2.dual.test. 3600 IN A 127.0.1.1",
      "split.test. 3600 IN NS ns1.split.test.",
      "split.test. 3600 IN NS ns3.split.test.",
      "ns1.split.test. 3600 IN A 127.0.0.1",
      "ns3.split.test. 3600 IN A 127.0.0.2",
      "lame.test. 3600 IN NS ns.lame.test.",
      "ns.lame.test. 3600 IN A 127.0.0.2",
  };
}

std::vector<std::string> RootZone() {
  return {
      ". 86400 IN SOA a.root.test. hostmaster.root.test. 1 1800 900 604800 86400",
      ". 86400 IN NS a.root.test.",
      "test. 86400 IN NS ns.nic.test.",
      "ns.nic.test. 86400 IN A 127.0.0.20",
  };
}

}  // namespace testnet
