// What every network tool says about input it cannot use, and that each is
// registered and listed as runnable.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "service/tools/catalog_table.h"
#include "service/tools/dns/dns_tools.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/registry.h"
#include "service/tools/web/web_tools.h"
#include "support/dns_responder.h"
#include "support/loopback_listener.h"
#include "support/test_env.h"
#include "wire/writer.h"

namespace {

using namespace service::net;
namespace tools = service::tools;

constexpr const char* kIds[] = {"http-redirects",
                                "hsts-preload",
                                "security-txt",
                                "cert-transparency",
                                "http-versions",
                                "cookie-audit",
                                "cors-check",
                                "robots-txt",
                                "ping",
                                "traceroute",
                                "tcp-connect",
                                "port-scan",
                                "mtu-path",
                                "ipv6-readiness",
                                "asn-lookup",
                                "whois",
                                "rdap",
                                "domain-age",
                                "geoip",
                                "uribl",
                                "ip-reputation",
                                "phishing-check",
                                "reverse-dns",
                                "dns-trace",
                                "ns-check",
                                "soa-check",
                                "dnssec-validate",
                                "caa-lookup",
                                "txt-lookup",
                                "srv-lookup",
                                "cname-chain",
                                "wildcard-dns",
                                "dns-propagation",
                                "zone-transfer",
                                "open-resolver",
                                "mx-lookup",
                                "dkim",
                                "bimi",
                                "mta-sts",
                                "tls-rpt",
                                "smtp-banner",
                                "smtp-starttls",
                                "email-header"};

TEST(ToolInputs, EachToolIsRegisteredUnderInputAndListedAsImplemented) {
  for (const char* id : kIds) {
    const tools::Tool* t = tools::Find(id);
    ASSERT_NE(t, nullptr) << id;
    EXPECT_EQ(t->key, "input") << id;
    const auto* listed = service::tools::CatalogEntry(id);
    ASSERT_NE(listed, nullptr) << id;
    EXPECT_EQ(listed->Availability, "implemented") << id;
  }
  // Consent: traffic the target's operator could take for an attack, and
  // nothing else (a ping, a traceroute, one connection, a greeting are ordinary).
  std::set<std::string> consent;
  for (const auto& t : service::tools::Catalog()) {
    if (t.ConsentRequired) consent.insert(t.ID);
  }
  EXPECT_EQ(consent, (std::set<std::string>{"open-resolver", "port-scan", "zone-transfer"}));
  EXPECT_EQ(service::tools::CatalogEntry("email-header")->Execution, "local");
}

TEST(ToolInputs, BadInputIsRefusedWithASentenceBeforeAnythingIsSent) {
  struct Case {
    const char* id;
    std::string input;
    const char* says;
  };
  const Case cases[] = {
      {"http-redirects", "", "expected a URL or a host name"},
      {"http-redirects", "ftp://files.test/", "only http and https URLs"},
      {"hsts-preload", "exa mple.test", "holds a character a DNS name cannot have"},
      {"security-txt", "web.test:99999", "the port must be 1 to 65535"},
      {"cert-transparency", "", "a host name or address is required"},
      {"http-versions", "gopher://old.test", "only http and https URLs"},
      {"cookie-audit", "a..b", "has an empty label"},
      {"cors-check", "https://[::1/", "missing ']'"},
      {"robots-txt", "web.test:", "the port is empty"},
      {"ping", "", "a host name or address is required"},
      {"traceroute", "two words", "holds a character"},
      {"tcp-connect", "web.test", "expected host:port"},
      {"port-scan", "web.test 1-200", "at most 100 ports"},
      {"port-scan", "web.test 70000", "is not a port"},
      {"port-scan", "web.test ssh", "is not a port"},
      {"port-scan", "web.test ,", "no port is named"},
      {"mtu-path", "a..b", "has an empty label"},
      {"ipv6-readiness", "192.0.2.1", "expected a domain name"},
      {"asn-lookup", "AS99999999999", "at most 4294967295"},
      {"whois", "", "expected a domain name, an IP address or an AS number"},
      {"rdap", "a..b", "has an empty label"},
      {"domain-age", "192.0.2.1", "expected a domain name"},
      {"geoip", "AS64500", "expected an IP address or a host name"},
      {"uribl", "192.0.2.1", "expected a domain name or a URL"},
      {"ip-reputation", "AS1", "expected an IP address or a host name"},
      {"phishing-check", "", "expected one URL"},
      {"phishing-check", "ftp://files.test/x", "only http and https URLs"},
      {"reverse-dns", "", "expected an IPv4 or IPv6 address"},
      {"reverse-dns", "mx1.good.test", "expected an IPv4 or IPv6 address"},
      {"reverse-dns", "192.0.2.300", "expected an IPv4 or IPv6 address"},
      {"dns-trace", "", "a domain name is required"},
      {"dns-trace", "good.test AXFR", "\"AXFR\" is not a record type these tools ask for"},
      {"dns-trace", "good.test MX extra", "is not a record type"},
      {"ns-check", "192.0.2.1", "is an IP address, not a domain name"},
      {"soa-check", "a..b", "has an empty label"},
      {"dnssec-validate", "https://", "a domain name is required"},
      {"caa-lookup", "exa mple.test", "holds a character a DNS name cannot have"},
      {"txt-lookup", std::string(64, 'a') + ".test", "has a label longer than 63 characters"},
      {"srv-lookup", "_sip", "expected \"_service._proto.domain\""},
      {"srv-lookup", "_sip.good.test", "expected \"_service._proto.domain\""},
      {"cname-chain", "", "a domain name is required"},
      {"wildcard-dns", "*.good.test", "holds a character"},
      {"dns-propagation", "good.test BOGUS", "is not a record type"},
      {"zone-transfer", "https://", "a domain name is required"},
      {"open-resolver", "", "a host name or address is required"},
      {"open-resolver", "192.0.2.1:99999", "the port must be 1 to 65535"},
      {"mx-lookup", "user@", "a domain name is required"},
      {"dkim", "", "a domain name is required"},
      {"dkim", "good.test sel extra", "not 3 words"},
      {"dkim", "bad sel._domainkey.good.test", "holds a character"},
      {"bimi", "a..b", "has an empty label"},
      {"mta-sts", "192.0.2.1", "is an IP address"},
      {"tls-rpt", "", "a domain name is required"},
      {"smtp-banner", "mx.good.test:0", "the port must be 1 to 65535"},
      {"smtp-starttls", "[::1", "missing ']'"},
      {"email-header", "", "found no header field"},
      {"email-header", "just some words", "found no header field"},
  };
  // A resolver that is never asked: bad input ends the run before any query.
  testnet::DnsResponder dns{{}};
  const Env env = testnet::LocalEnv(dns.server());
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.input + "\"");
    auto r = tools::Find(c.id)->run(env, c.input);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, wire::ErrorKind::kInvalidInput) << r.error().message;
    EXPECT_TRUE(r.error().message.starts_with(std::string(c.id) + ": ")) << r.error().message;
    EXPECT_NE(r.error().message.find(c.says), std::string::npos) << r.error().message;
    covered.insert(c.id);
  }
  EXPECT_EQ(dns.udpQueries() + dns.tcpQueries(), 0);
  EXPECT_EQ(covered.size(), std::size(kIds));
}

// A URI that names no host ("javascript:", "data:") is neither a host nor a
// host with a port, and ":::" is no address: every tool refuses them for
// what they are, before anything is looked up.
TEST(ToolInputs, AUriWithoutAHostIsRefusedForWhatItIs) {
  testnet::DnsResponder dns{{}};
  const Env env = testnet::LocalEnv(dns.server());
  for (const char* id : kIds) {
    if (std::string_view(id) == "email-header") continue;
    for (const char* input : {"javascript:alert(1)", "data:text/html,<b>x</b>", ":::"}) {
      SCOPED_TRACE(std::string(id) + " \"" + input + "\"");
      auto r = tools::Find(id)->run(env, input);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, wire::ErrorKind::kInvalidInput) << r.error().message;
      EXPECT_EQ(r.error().message.find("the port"), std::string::npos) << r.error().message;
    }
  }
  struct Case {
    const char* id;
    const char* input;
    const char* says;
  };
  const Case cases[] = {
      {"phishing-check", "javascript:alert(1)",
       "only http and https URLs are judged, not javascript:"},
      {"phishing-check", "data:text/html,<b>x</b>", "not data:"},
      {"phishing-check", ":::", "\":::\" is neither a host name nor an IP address"},
      {"http-redirects", "javascript:alert(1)",
       "only http and https URLs can be checked, not javascript:"},
      {"cors-check", ":::", "\":::\" is not an IPv6 address"},
      {"ping", "javascript:alert(1)", "a javascript: URI names no host"},
      {"tcp-connect", "javascript:alert(1)", "a javascript: URI names no host"},
      {"whois", "data:text/html,<b>x</b>", "a data: URI names no host"},
      {"open-resolver", "javascript:alert(1)", "a javascript: URI names no host"},
      {"port-scan", "javascript:alert(1)", "a javascript: URI names no host"},
  };
  for (const Case& c : cases) {
    auto r = tools::Find(c.id)->run(env, c.input);
    ASSERT_FALSE(r) << c.id;
    EXPECT_NE(r.error().message.find(c.says), std::string::npos)
        << c.id << ": " << r.error().message;
  }
  EXPECT_EQ(dns.udpQueries() + dns.tcpQueries(), 0);
}

// A target that fails (a name that does not exist, a port nobody listens
// on, a server that never answers) is the run's finding: "status", the
// failed "step", the "error" and the time it took; only input the tool
// cannot read is an error of the run.
TEST(ToolInputs, AFailedTargetIsAFindingOfTheWebNetworkAndRegistryTools) {
  testnet::DnsResponder dns{{"web.test. 60 IN A 127.0.0.1"}};
  Env env = testnet::LocalEnv(dns.server());
  const std::string closed = "web.test:" + std::to_string(testnet::ClosedPort());
  struct Case {
    const char* id;
    std::string input;
    const char* step;
    const char* says;  // in the error
  };
  const Case cases[] = {
      // Web: nobody listens on the port.
      {"http-redirects", "http://" + closed + "/", "request", "http-redirects: "},
      {"cookie-audit", "http://" + closed + "/", "request", "cookie-audit: "},
      {"robots-txt", "http://" + closed + "/", "request", "robots-txt: "},
      {"cors-check", "http://" + closed + "/", "preflight request", "cors-check: "},
      {"http-versions", "https://" + closed + "/", "request", "http-versions: "},
      {"cert-transparency", closed, "TLS handshake and log search", "cert-transparency: "},
      // Network: the name does not exist.
      {"ping", "nothing.test", "lookup", "nothing.test"},
      {"traceroute", "nothing.test", "lookup", "nothing.test"},
      {"tcp-connect", "nothing.test:80", "lookup", "nothing.test"},
      {"mtu-path", "nothing.test", "lookup", "nothing.test"},
      {"ipv6-readiness", "nothing.test", "lookup", "ipv6-readiness: "},
      // Registries: the name has no address, no registry answers.
      {"asn-lookup", "nothing.test", "lookup", "nothing.test"},
      {"whois", "nothing.test", "whois", "whois: "},
      {"rdap", "nothing.test", "rdap", "rdap: "},
      {"domain-age", "nothing.test", "registration lookup", "no creation date for nothing.test"},
  };
  env.tools.whoisServer = closed;
  env.tools.rdapBootstrapUrl = "http://" + closed + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " \"" + c.input + "\"");
    auto r = tools::Find(c.id)->run(env, c.input);
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_TRUE(r->contains("step")) << wire::WriteObject(wire::Object::Of(*r));
    EXPECT_EQ(r->at("status").asText(), "fail");
    EXPECT_EQ(r->at("step").asText(), c.step);
    EXPECT_NE(r->at("error").asText().find(c.says), std::string::npos) << r->at("error").asText();
    EXPECT_GE(r->at("elapsed_ms").asNumber(), 0);
  }
}

}  // namespace
