// Which addresses outbound connections may reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "service/net/egress/address.h"
#include "service/net/egress/host_addresses.h"

namespace {

using service::net::egress::Address;
using service::net::egress::RefusedRange;

struct RangeCase {
  const char* address;
  const char* range;  // nullptr: allowed
};

class RefusedRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RefusedRangeTest, ClassifiesAddress) {
  const RangeCase& c = GetParam();
  const auto a = Address::Parse(c.address);
  ASSERT_TRUE(a) << c.address;
  const auto r = RefusedRange(*a);
  if (c.range) {
    ASSERT_TRUE(r) << c.address << " should be refused as " << c.range;
    EXPECT_EQ(*r, c.range) << c.address;
  } else {
    EXPECT_FALSE(r) << c.address << " refused as " << *r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RefusedRangeTest,
    ::testing::Values(
        // IPv4, with both edges of each range and the neighbours outside.
        RangeCase{"127.0.0.1", "loopback"}, RangeCase{"127.255.255.255", "loopback"},
        RangeCase{"10.0.0.0", "private"}, RangeCase{"10.255.255.255", "private"},
        RangeCase{"172.16.0.1", "private"}, RangeCase{"172.31.255.255", "private"},
        RangeCase{"172.15.255.255", nullptr}, RangeCase{"172.32.0.0", nullptr},
        RangeCase{"192.168.1.1", "private"}, RangeCase{"192.169.0.1", nullptr},
        RangeCase{"100.64.0.1", "shared"}, RangeCase{"100.127.255.255", "shared"},
        RangeCase{"100.63.255.255", nullptr}, RangeCase{"100.128.0.0", nullptr},
        RangeCase{"169.254.169.254", "link-local"}, RangeCase{"169.254.0.1", "link-local"},
        RangeCase{"0.0.0.0", "unspecified"}, RangeCase{"0.1.2.3", "unspecified"},
        RangeCase{"8.8.8.8", nullptr}, RangeCase{"192.0.2.1", nullptr},
        RangeCase{"11.0.0.1", nullptr}, RangeCase{"126.255.255.255", nullptr},
        // IPv6.
        RangeCase{"::1", "loopback"}, RangeCase{"::", "unspecified"},
        RangeCase{"fe80::1", "link-local"}, RangeCase{"febf::1", "link-local"},
        RangeCase{"fc00::1", "unique-local"}, RangeCase{"fdff:ffff::1", "unique-local"},
        RangeCase{"fec0::1", nullptr}, RangeCase{"2001:db8::1", nullptr},
        RangeCase{"[2606:4700::1111]", nullptr},
        // IPv4 inside IPv6: judged by the IPv4 address reached.
        RangeCase{"::ffff:127.0.0.1", "loopback (IPv4-mapped)"},
        RangeCase{"::ffff:7f00:1", "loopback (IPv4-mapped)"},
        RangeCase{"::ffff:169.254.169.254", "link-local (IPv4-mapped)"},
        RangeCase{"::ffff:10.1.2.3", "private (IPv4-mapped)"},
        RangeCase{"::ffff:0.0.0.0", "unspecified (IPv4-mapped)"},
        RangeCase{"::ffff:8.8.8.8", nullptr},
        RangeCase{"::ffff:0:192.168.0.1", "private (IPv4-translated)"},
        RangeCase{"::127.0.0.1", "loopback (IPv4-compatible)"},
        RangeCase{"::100.64.0.1", "shared (IPv4-compatible)"},
        RangeCase{"64:ff9b::10.0.0.1", "private (NAT64)"}, RangeCase{"64:ff9b::8.8.8.8", nullptr},
        RangeCase{"2002:a9fe:a9fe::1", "link-local (6to4)"},
        RangeCase{"2002:0808:0808::1", nullptr},
        // Each embedding holds only in its own prefix: the same low bits
        // (10.0.0.1) elsewhere are an ordinary address.
        RangeCase{"64:ff9b::1:a00:1", nullptr},  // outside 64:ff9b::/96
        RangeCase{"2001:a00::1", nullptr}, RangeCase{"2102:a00::1", nullptr},  // not 2002::/16
        RangeCase{"::ff00:0:a00:1", nullptr},                                  // not ::ffff:0:0/96
        RangeCase{"2001:db8::ff:0:a00:1", nullptr},                            // not ::ffff:0:0/96
        // Local-use NAT64 (RFC 8215): the whole /48, whatever it embeds.
        RangeCase{"64:ff9b:1::1", "local-use NAT64"},
        RangeCase{"64:ff9b:1::8.8.8.8", "local-use NAT64"},
        RangeCase{"64:ff9b:1:ffff:ffff:ffff:ffff:ffff", "local-use NAT64"},
        RangeCase{"64:ff9b:2::1", nullptr}, RangeCase{"64:ff9b:0:1::1", nullptr}));

// The host's own interface addresses are refused too, also inside every
// form that carries an IPv4 address.
TEST(RefusedRange, RefusesThisHostsOwnAddresses) {
  const std::vector<Address> host{*Address::Parse("203.0.113.7"), *Address::Parse("2001:db8::7")};
  const std::vector<std::pair<const char*, const char*>> cases{
      {"203.0.113.7", "local-interface"},
      {"::ffff:203.0.113.7", "local-interface (IPv4-mapped)"},
      {"::ffff:0:203.0.113.7", "local-interface (IPv4-translated)"},
      {"::203.0.113.7", "local-interface (IPv4-compatible)"},
      {"64:ff9b::203.0.113.7", "local-interface (NAT64)"},
      {"2002:cb00:7107::1", "local-interface (6to4)"},
      {"2001:db8::7", "local-interface"},
      {"203.0.113.8", nullptr},
      {"2001:db8::8", nullptr},
      {"127.0.0.1", "loopback"},  // the range's own name comes first
  };
  for (const auto& [text, range] : cases) {
    const auto r = RefusedRange(*Address::Parse(text), host);
    if (range) {
      EXPECT_EQ(r.value_or("<allowed>"), range) << text;
    } else {
      EXPECT_FALSE(r) << text << " refused as " << *r;
    }
  }
}

TEST(HostAddresses, ReadsTheInterfaces) {
  const auto addresses = service::net::egress::ReadInterfaceAddresses();
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), *Address::Parse("127.0.0.1")),
            addresses.end());
  EXPECT_EQ(*service::net::egress::HostAddresses(), addresses);
}

TEST(AddressParse, RefusesNamesAndMalformedText) {
  for (const char* text : {"", "localhost", "127.1", "1.2.3.4.5", "256.0.0.1", "::ffff::1", "[::1",
                           "0x7f000001", "2130706433", " 127.0.0.1"}) {
    EXPECT_FALSE(Address::Parse(text)) << text;
  }
  EXPECT_EQ(Address::Parse("[::FFFF:127.0.0.1]")->text(), "::ffff:127.0.0.1");
}

}  // namespace
