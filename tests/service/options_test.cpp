// Command line and bearer token rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/auth/bearer.h"
#include "service/options.h"

namespace {

TEST(Options, Defaults) {
  auto o = service::ParseOptions({}, std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->config.host, "127.0.0.1");
  EXPECT_EQ(o->config.port, 8081);
  EXPECT_EQ(o->config.token, "");
  EXPECT_FALSE(o->help);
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
