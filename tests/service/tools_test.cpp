// The six local utilities, called directly: one table of cases per tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/tools/local/bin_iin.h"
#include "service/tools/local/cidr.h"
#include "service/tools/local/decimal_ip.h"
#include "service/tools/local/mac_oui.h"
#include "service/tools/local/mcc.h"
#include "service/tools/local/url_deobfuscate.h"
#include "service/tools/registry.h"
#include "wire/writer.h"

namespace {

using service::tools::LocalToolFn;

// A member of a reply as compact JSON, so one column of a table can hold
// texts, numbers, null and lists alike.
std::string member(const wire::Map& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? "<missing>" : wire::WriteValue(it->second);
}

struct Expect {
  std::string key;
  std::string json;
};

struct Case {
  std::string input;
  std::vector<Expect> expect;
};

void runTable(LocalToolFn fn, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    auto reply = fn(c.input);
    ASSERT_TRUE(reply) << reply.error().message;
    for (const Expect& e : c.expect) EXPECT_EQ(member(*reply, e.key), e.json) << e.key;
  }
}

TEST(Cidr, ComputesBlocks) {
  runTable(&service::tools::Cidr,
           {
               {"192.168.1.77/24",
                {{"network", R"("192.168.1.0")"},
                 {"broadcast", R"("192.168.1.255")"},
                 {"first_host", R"("192.168.1.1")"},
                 {"last_host", R"("192.168.1.254")"},
                 {"netmask", R"("255.255.255.0")"},
                 {"wildcard", R"("0.0.0.255")"},
                 {"size", "256"},
                 {"usable_hosts", "254"},
                 {"host_bits_set", "true"},
                 {"cidr", R"("192.168.1.0/24")"}}},
               {" 10.0.0.0/8 ", {{"size", "16777216"}, {"host_bits_set", "false"}}},
               // RFC 3021 point-to-point link: both addresses usable, no broadcast.
               {"198.51.100.6/31",
                {{"first_host", R"("198.51.100.6")"},
                 {"last_host", R"("198.51.100.7")"},
                 {"broadcast", "null"},
                 {"usable_hosts", "2"}}},
               {"203.0.113.9",
                {{"prefix_length", "32"}, {"size", "1"}, {"first_host", R"("203.0.113.9")"}}},
               {"0.0.0.0/0", {{"netmask", R"("0.0.0.0")"}, {"size_exact", R"("4294967296")"}}},
               {"2001:DB8:abcd:12::1/64",
                {{"version", "6"},
                 {"network", R"("2001:db8:abcd:12::")"},
                 {"last_host", R"("2001:db8:abcd:12:ffff:ffff:ffff:ffff")"},
                 {"netmask", R"("ffff:ffff:ffff:ffff::")"},
                 {"broadcast", "null"},
                 {"size_exact", R"("18446744073709551616")"}}},
               {"::/0", {{"size_exact", R"("340282366920938463463374607431768211456")"}}},
               {"fe80::1/128", {{"size", "1"}, {"last_host", R"("fe80::1")"}}},
           });
}

TEST(DecimalIP, ConvertsBothWays) {
  runTable(&service::tools::DecimalIP,
           {
               {"3232235777",
                {{"address", R"("192.168.1.1")"},
                 {"version", "4"},
                 {"hex", R"("0xc0a80101")"},
                 {"direction", R"("decimal-to-address")"}}},
               {"192.168.1.1",
                {{"decimal", R"("3232235777")"}, {"direction", R"("address-to-decimal")"}}},
               {"0", {{"address", R"("0.0.0.0")"}}},
               {"4294967295", {{"address", R"("255.255.255.255")"}, {"version", "4"}}},
               {"4294967296", {{"address", R"("::1:0:0")"}, {"version", "6"}}},
               {"::1", {{"decimal", R"("1")"}}},
               {"340282366920938463463374607431768211455",
                {{"address", R"("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")"}}},
           });
}

TEST(UrlDeobfuscate, RestoresAndDecodes) {
  runTable(
      &service::tools::UrlDeobfuscate,
      {
          {"hxxps://evil[.]example(.)com/login",
           {{"url", R"("https://evil.example.com/login")"},
            {"scheme", R"("https")"},
            {"host", R"("evil.example.com")"},
            {"path", R"("/login")"}}},
          {"HXXP://a[dot]example[:]8080/x", {{"host", R"("a.example")"}, {"port", R"("8080")"}}},
          // Redirect parameter, percent-encoded twice, followed to its target.
          {"https://r.example/out?id=7&url=https%253A%252F%252Fphish.example%252Fpay",
           {{"final_url", R"("https://phish.example/pay")"},
            {"redirect_chain", R"(["https://phish.example/pay"])"}}},
          {"http://x.example/"
           "?a=1&amp;next=https%3A%2F%2Fy.example%2F%3Fgo%3Dhttp%3A%2F%2Fz.example",
           {{"redirect_chain",
             R"(["https://y.example/?go=http://z.example","http://z.example"])"}}},
          // A user name in front of the host hides where the link goes.
          {"http://bank.example@203.0.113.5/",
           {{"host", R"("203.0.113.5")"},
            {"userinfo", R"("bank.example")"},
            {"host_is_ip", "true"}}},
          {"evil[.]example/a%20b", {{"scheme", "null"}, {"decoded", R"("evil.example/a b")"}}},
      });
}

TEST(UrlDeobfuscate, DecodersKeepWhatIsMalformed) {
  EXPECT_EQ(service::tools::PercentDecode("%41%4a%zz%4"), "AJ%zz%4");
  EXPECT_EQ(service::tools::EntityDecode("&lt;&#65;&#x42;&bogus;&amp"), "<AB&bogus;&amp");
  // NUL, surrogates and code points past U+10FFFF become U+FFFD.
  EXPECT_EQ(service::tools::EntityDecode("&#0;&#xD800;&#x110000;"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(MacOui, ReadsFormatsAndVendors) {
  runTable(
      &service::tools::MacOui,
      {
          {"00:50:56:c0:00:08",
           {{"normalized", R"("00:50:56:C0:00:08")"},
            {"vendor", R"("VMware, Inc.")"},
            {"format", R"("colon")"},
            {"found", "true"},
            {"transmission", R"("unicast")"}}},
          {"08-00-27-AA-BB-CC",
           {{"vendor", R"("PCS Systemtechnik GmbH")"}, {"format", R"("hyphen")"}}},
          {"b827.eb12.3456", {{"vendor", R"("Raspberry Pi Foundation")"}, {"format", R"("dot")"}}},
          {"00000C123456", {{"vendor", R"("Cisco Systems, Inc")"}, {"format", R"("bare")"}}},
          {"00:1C:42", {{"oui", R"("00:1C:42")"}, {"vendor", R"("Parallels, Inc.")"}}},
          // The local bit set: no vendor, whatever the table holds.
          {"02:50:56:00:00:01", {{"administration", R"("local")"}, {"vendor", "null"}}},
          {"01:00:5E:00:00:FB", {{"transmission", R"("multicast")"}}},
          {"FF:FF:FF:FF:FF:FF", {{"broadcast", "true"}}},
          {"12:34:56:78:9a:bc", {{"found", "false"}, {"vendor", "null"}}},
      });
}

TEST(BinIin, SchemesLengthsAndLuhn) {
  runTable(&service::tools::BinIin,
           {
               {"4111 1111 1111 1111",
                {{"scheme", R"("Visa")"},
                 {"luhn_valid", "true"},
                 {"length_valid", "true"},
                 {"masked", R"("411111******1111")"},
                 {"bin", R"("411111")"}}},
               {"4111111111111112", {{"luhn_valid", "false"}}},
               {"4111111111111111111", {{"length_valid", "true"}}},
               {"41111111111111111", {{"length_valid", "false"}}},
               {"5555-5555-5555-4444", {{"scheme", R"("Mastercard")"}, {"luhn_valid", "true"}}},
               {"2221000000000009", {{"scheme", R"("Mastercard")"}, {"luhn_valid", "true"}}},
               {"378282246310005", {{"scheme", R"("American Express")"}, {"length_valid", "true"}}},
               {"6011111111111117", {{"scheme", R"("Discover")"}, {"luhn_valid", "true"}}},
               {"622126", {{"scheme", R"("Discover")"}, {"luhn_valid", "null"}}},
               {"620000", {{"scheme", R"("UnionPay")"}}},
               {"3530111333300000", {{"scheme", R"("JCB")"}, {"luhn_valid", "true"}}},
               {"220012", {{"scheme", R"("Mir")"}}},
               {"36227206271667", {{"scheme", R"("Diners Club")"}, {"luhn_valid", "true"}}},
               {"675964", {{"scheme", R"("Maestro")"}}},
               {"999999", {{"scheme", "null"}, {"industry", R"("national assignment")"}}},
           });
}

TEST(BinIin, NeverEchoesAWholeNumber) {
  auto reply = service::tools::BinIin("4111111111111111");
  ASSERT_TRUE(reply);
  EXPECT_EQ(wire::WriteObject(wire::Object::Of(*reply)).find("4111111111111111"),
            std::string::npos);
}

TEST(Mcc, CodesAndCountries) {
  runTable(&service::tools::Mcc,
           {
               {"262", {{"country", R"("Germany")"}, {"iso", R"("DE")"}, {"found", "true"}}},
               {"310260", {{"mcc", R"("310")"}, {"mnc", R"("260")"}, {"iso", R"("US")"}}},
               {"999", {{"found", "false"}, {"country", "null"}}},
               {"jp", {{"mcc_codes", R"(["440","441"])"}}},
               {"United Kingdom", {{"mcc_codes", R"(["234","235"])"}, {"iso", R"("GB")"}}},
               {"Atlantis", {{"found", "false"}}},
           });
}

// Bad input: every tool says what is wrong, naming itself.
TEST(LocalTools, RefuseBadInput) {
  struct Bad {
    std::string tool, input, message;
  };
  const std::vector<Bad> cases{
      {"cidr", "", "cidr: enter a block"},
      {"cidr", "300.1.1.1/8", "is not an IPv4 or IPv6 address"},
      {"cidr", "10.0.0.0/33", "prefix length 33 is out of range for IPv4 (0 to 32)"},
      {"cidr", "2001:db8::/129", "out of range for IPv6 (0 to 128)"},
      {"cidr", "10.0.0.0/", "must be a number"},
      {"cidr", "10.0.0.0/-1", "must be a number"},
      {"decimal-ip", "1.2.3", "neither a decimal number nor"},
      {"decimal-ip", "340282366920938463463374607431768211456", "larger than any IPv6 address"},
      {"url-deobfuscate", "  ", "enter a URL"},
      {"url-deobfuscate", std::string(20000, 'a'), "longer than"},
      {"mac-oui", "00:11:22:33:44", "is not a MAC address"},
      {"mac-oui", "00:11-22:33:44:55", "is not a MAC address"},
      {"mac-oui", "00:11:22:33:44:GG", "is not a MAC address"},
      {"bin-iin", "12345", "enter 6 to 19 digits"},
      {"bin-iin", "41111111111111111111", "enter 6 to 19 digits"},
      {"bin-iin", "4111x1", "only digits, spaces and hyphens"},
      {"mcc", "12", "has 3 digits"},
      {"mcc", "", "enter a mobile country code"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.tool + " <- " + b.input.substr(0, 40));
    const auto* tool = service::tools::Find(b.tool);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->local, nullptr);
    auto reply = tool->local(b.input);
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().message.find(b.message), std::string::npos) << reply.error().message;
    EXPECT_TRUE(reply.error().message.starts_with(b.tool + ": ")) << reply.error().message;
  }
}

}  // namespace
