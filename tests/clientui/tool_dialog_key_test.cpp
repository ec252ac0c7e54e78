#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "clientui/parameter_key.h"

namespace {

struct KeyRow {
  std::string_view id;
  std::string_view key;
};

void PrintTo(const KeyRow& row, std::ostream* os) {
  *os << '"' << std::string(row.id) << "\" -> \"" << row.key << '"';
}

// Stable, readable case names: the index and the ID's letters and digits.
std::string caseName(const ::testing::TestParamInfo<KeyRow>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (char c : info.param.id) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class ParameterKey : public ::testing::TestWithParam<KeyRow> {};

TEST_P(ParameterKey, ChosenByTheWholeIDExactly) {
  EXPECT_EQ(clientui::parameterKey(GetParam().id), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParameterKey,
    ::testing::Values(KeyRow{"mcc", "mcc"}, KeyRow{"spf", "domain"}, KeyRow{"cidr", "cidr"},
                      KeyRow{"dmarc", "domain"}, KeyRow{"dnsbl", "ip"}, KeyRow{"bin-iin", "bin"},
                      KeyRow{"mac-oui", "mac"}, KeyRow{"ssl-exam", "target"},
                      KeyRow{"decimal-ip", "ip"}, KeyRow{"dns-lookup", "domain"},
                      KeyRow{"url-deobfuscate", "url"}, KeyRow{"website-headers", "target"},
                      // Anything else, near misses included, gets "input".
                      KeyRow{"whois", "input"}, KeyRow{"", "input"}, KeyRow{"SPF", "input"},
                      KeyRow{"Spf", "input"}, KeyRow{"spf ", "input"}, KeyRow{" spf", "input"},
                      KeyRow{"sp", "input"}, KeyRow{"spf2", "input"}, KeyRow{"dns_lookup", "input"},
                      KeyRow{"mac-oui-x", "input"}, KeyRow{std::string_view("spf\0", 4), "input"}),
    caseName);

}  // namespace
