// Command line and bearer token rules.
#include "service/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/auth/bearer.h"

namespace {

TEST(Options, Defaults) {
  auto o = service::ParseOptions({}, std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->config.host, "127.0.0.1");
  EXPECT_EQ(o->config.port, 8081);
  EXPECT_EQ(o->config.token, "");
  EXPECT_FALSE(o->help);
  EXPECT_EQ(o->config.dnsServer, "");  // the system's resolvers
  EXPECT_FALSE(o->config.allowPrivate);
  EXPECT_EQ(o->config.nsPort, 53);
}

TEST(Options, ReadsTheNetworkOptions) {
  auto o = service::ParseOptions(
      {"--dns-server", "127.0.0.1:5353", "--allow-private", "--ns-port=5353"}, std::nullopt);
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->config.dnsServer, "127.0.0.1:5353");
  EXPECT_TRUE(o->config.allowPrivate);
  EXPECT_EQ(o->config.nsPort, 5353);
  for (const char* server : {"[::1]:53", "192.0.2.53", "--dns-server=10.0.0.1:53"}) {
    const std::string text = server;
    auto v = text.starts_with("--") ? service::ParseOptions({text}, std::nullopt)
                                    : service::ParseOptions({"--dns-server", text}, std::nullopt);
    EXPECT_TRUE(v) << server << ": " << v.error().message;
  }
  // The test-only options say so where an operator reads about them.
  const std::string usage = service::Usage();
  for (const char* option : {"--allow-private", "--ns-port"}) {
    const std::size_t at = usage.find(option);
    ASSERT_NE(at, std::string::npos) << option;
    EXPECT_NE(usage.substr(at, 40).find("FOR TESTS ONLY"), std::string::npos)
        << usage.substr(at, 80);
  }
  EXPECT_NE(usage.find("--dns-server HOST:PORT"), std::string::npos);
}

TEST(Options, ReadsEveryOption) {
  auto o = service::ParseOptions(
      {"--listen", "[::1]:9000", "--token=s3cret", "--workers", "7", "--check-delay-ms", "0"},
      std::string("from-env"));
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->config.host, "::1");
  EXPECT_EQ(o->config.port, 9000);
  EXPECT_EQ(o->config.token, "s3cret");  // the option wins over the environment
  EXPECT_EQ(o->config.workers, 7u);
  EXPECT_EQ(o->config.checkDelay.count(), 0);

  auto env = service::ParseOptions({"--listen=0.0.0.0:0"}, std::string("from-env"));
  ASSERT_TRUE(env);
  EXPECT_EQ(env->config.token, "from-env");
  EXPECT_EQ(env->config.port, 0);
  EXPECT_TRUE(service::ParseOptions({"--help"}, std::nullopt)->help);
}

TEST(Options, RefusesBadArguments) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--listen", "8081"}, "--listen: expected HOST:PORT"},
      {{"--listen", "localhost:70000"}, "--listen: expected HOST:PORT"},
      {{"--listen", ":8081"}, "--listen: expected HOST:PORT"},
      {{"--listen", "::1:8081"}, "--listen: expected HOST:PORT"},
      {{"--listen"}, "--listen: missing value"},
      {{"--workers", "0"}, "--workers: expected a number from 1 to 1024"},
      {{"--workers", "four"}, "--workers: expected a number"},
      {{"--check-delay-ms", "-5"}, "--check-delay-ms: expected"},
      {{"--verbose"}, "unknown argument \"--verbose\""},
      {{"--dns-server", "localhost:53"},
       "--dns-server: expected HOST:PORT with HOST an IP address"},
      {{"--dns-server", "127.0.0.1:0"}, "--dns-server: expected HOST:PORT"},
      {{"--dns-server", "127.0.0.1:dns"}, "--dns-server: expected HOST:PORT"},
      {{"--dns-server", ""}, "--dns-server: expected HOST:PORT"},
      {{"--dns-server"}, "--dns-server: missing value"},
      {{"--allow-private=yes"}, "--allow-private takes no value"},
      {{"--ns-port", "0"}, "--ns-port: expected a port from 1 to 65535"},
      {{"--ns-port", "65536"}, "--ns-port: expected a port"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0]);
    auto o = service::ParseOptions(args, std::nullopt);
    ASSERT_FALSE(o);
    EXPECT_NE(o.error().message.find(message), std::string::npos) << o.error().message;
  }
}

TEST(Bearer, OnlyTheExactHeaderPasses) {
  using service::auth::Authorized;
  EXPECT_TRUE(Authorized("", ""));
  EXPECT_TRUE(Authorized("Bearer anything", ""));
  const std::vector<std::pair<std::string, bool>> cases{
      {"Bearer s3cret", true},   {"", false},
      {"Bearer", false},         {"Bearer ", false},
      {"bearer s3cret", false},  {"Bearer s3cre", false},
      {"Bearer s3cret2", false}, {"Bearer  s3cret", false},
      {"Basic s3cret", false},   {"s3cret", false},
  };
  for (const auto& [header, ok] : cases) EXPECT_EQ(Authorized(header, "s3cret"), ok) << header;
}

}  // namespace
