#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "client/client.h"
#include "wire/error.h"

namespace {

struct Accepted {
  std::string typed;
  std::string baseURL;

  friend void PrintTo(const Accepted& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.typed);
  }
};

class EndpointAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(EndpointAccepted, GivesNormalForm) {
  auto made = client::New(GetParam().typed, "");
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ((*made)->baseURL(), GetParam().baseURL);
}

INSTANTIATE_TEST_SUITE_P(
    Client, EndpointAccepted,
    ::testing::Values(Accepted{" http://127.0.0.1:8081/ ", "http://127.0.0.1:8081"},
                      Accepted{"HTTPS://127.0.0.1:9443/base//", "https://127.0.0.1:9443/base"},
                      Accepted{"Http://127.0.0.1", "http://127.0.0.1"},
                      // Unicode white space, not only ASCII, is trimmed: NBSP, ideographic
                      // space, line separator, tab and line feed.
                      Accepted{"\u00A0\u3000\thttp://h:1/x\u2028\n", "http://h:1/x"},
                      // Host and port as typed; dot segments stay.
                      Accepted{"http://Host.Example:08081/./a/../b",
                               "http://Host.Example:08081/./a/../b"},
                      Accepted{"http://user:pw@h/x/", "http://user:pw@h/x"},
                      Accepted{"http://[::1]:8081/", "http://[::1]:8081"},
                      // Characters a path may not hold are escaped; valid escapes stay.
                      Accepted{"http://h/a b/%41/%zz/\xC3\xA4", "http://h/a%20b/%41/%25zz/%C3%A4"},
                      Accepted{"http://h/a%29", "http://h/a%29"},
                      Accepted{"http://h/p?q=a b&r=/#frag", "http://h/p?q=a%20b&r=/#frag"},
                      // A "?" in the fragment is part of it, as typed.
                      Accepted{"http://h/p#a?b", "http://h/p#a?b"},
                      Accepted{"http://h/p?r=//", "http://h/p?r="},
                      Accepted{"http://h/p?q=1", "http://h/p?q=1"}));

class EndpointRefused : public ::testing::TestWithParam<std::string> {};

TEST_P(EndpointRefused, GivesOneMessage) {
  auto made = client::New(GetParam(), "token");
  ASSERT_FALSE(made.has_value()) << (*made)->baseURL();
  EXPECT_EQ(made.error().message, "enter a valid API URL beginning with http:// or https://");
  EXPECT_EQ(made.error().kind, wire::ErrorKind::kInvalidInput);
}

INSTANTIATE_TEST_SUITE_P(Client, EndpointRefused,
                         ::testing::Values("", " \u00A0 ", "ftp://127.0.0.1", "localhost:8081",
                                           "127.0.0.1:8081", "http://", "http:///x", "http:/x",
                                           "http:x", "http://:8081", "http://user@/x",
                                           "http://h:99999", "http://exa mple/", "http://h/a\x01z",
                                           "mailto:someone@example.com",
                                           // A byte order mark is not white space.
                                           "\xEF\xBB\xBFhttp://h"));

TEST(Client, KeepsTokenExactly) {
  for (const std::string token : {"", "   ", " tok en\t"}) {
    auto made = client::New("http://h", token);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ((*made)->token(), token);
  }
}

}  // namespace
