#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>

#include "protocol/parameter_key.h"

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

// The tools that take their input under a name of their own; every other ID
// sends "input".
constexpr KeyRow kOwnKeys[] = {
    {"mcc", "mcc"},
    {"spf", "domain"},
    {"cidr", "cidr"},
    {"dmarc", "domain"},
    {"dnsbl", "ip"},
    {"bin-iin", "bin"},
    {"mac-oui", "mac"},
    {"ssl-exam", "target"},
    {"decimal-ip", "ip"},
    {"dns-lookup", "domain"},
    {"url-deobfuscate", "url"},
    {"website-headers", "target"},
};

// The shared table holds exactly these rows, so a key added for the service
// alone cannot change what the desktop sends.
TEST(ParameterKeyTable, HoldsExactlyTheTwelveOwnKeys) {
  ASSERT_EQ(std::size(protocol::kParameterKeys), std::size(kOwnKeys));
  for (std::size_t i = 0; i < std::size(kOwnKeys); ++i) {
    EXPECT_EQ(protocol::kParameterKeys[i].first, kOwnKeys[i].id) << i;
    EXPECT_EQ(protocol::kParameterKeys[i].second, kOwnKeys[i].key) << i;
  }
}

class ParameterKey : public ::testing::TestWithParam<KeyRow> {};

TEST_P(ParameterKey, ChosenByTheWholeIDExactly) {
  EXPECT_EQ(protocol::ParameterKey(GetParam().id), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Table, ParameterKey, ::testing::ValuesIn(kOwnKeys), caseName);

INSTANTIATE_TEST_SUITE_P(
    // Anything else, near misses included, gets "input".
    Others, ParameterKey,
    ::testing::Values(KeyRow{"whois", "input"}, KeyRow{"", "input"}, KeyRow{"SPF", "input"},
                      KeyRow{"Spf", "input"}, KeyRow{"spf ", "input"}, KeyRow{" spf", "input"},
                      KeyRow{"sp", "input"}, KeyRow{"spf2", "input"}, KeyRow{"dns_lookup", "input"},
                      KeyRow{"mac-oui-x", "input"}, KeyRow{std::string_view("spf\0", 4), "input"}),
    caseName);

}  // namespace
