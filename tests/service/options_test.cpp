// Command line and bearer token rules.
#include "service/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "service/auth/bearer.h"
#include "service/database_choice.h"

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
      {{"--listen", "example.com:8081"}, "HOST an IP address or localhost"},
      {{"--listen", "[localhost]:8081"}, "--listen: expected HOST:PORT"},
      {{"--listen"}, "--listen: missing value"},
      {{"--workers", "0"}, "--workers: expected a number from 1 to 1024"},
      {{"--workers", "four"}, "--workers: expected a number"},
      {{"--check-delay-ms", "-5"}, "--check-delay-ms: expected"},
      {{"--verbose"}, "unknown option \"--verbose\""},
      {{"--max-body-bytes", "lots"}, "--max-body-bytes: expected a number from 0 to"},
      {{"--max-header-lines", "1"}, "--max-header-lines: expected a number from 2 to"},
      {{"--request-timeout-ms", "0"}, "--request-timeout-ms: expected a number from 10 to"},
      {{"--max-connections", "0"}, "--max-connections: expected a number from 1 to"},
      {{"--allow-host", "example.com:80"}, "--allow-host: expected a host name"},
      {{"--allow-host", "a b"}, "--allow-host: expected a host name"},
      {{"--no-token=yes"}, "--no-token takes no value"},
      {{"--tls-cert", "c.pem"}, "--tls-cert and --tls-key go together"},
      {{"--tls-key", "k.pem"}, "--tls-cert and --tls-key go together"},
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

// Where the reports go: the user's state directory unless --database says
// otherwise; a refused value is never echoed, since a URI may hold a password.
TEST(Options, ReadsWhereTheReportsGoAndHowLongTheyStay) {
  struct Home {
    const char* stateHome;
    const char* home;
    std::optional<std::string> database;
  } const homes[] = {
      {"/s", "/h", "sqlite:/s/velmora/service.db"},
      {nullptr, "/h", "sqlite:/h/.local/state/velmora/service.db"},
      {"relative", "/h", "sqlite:/h/.local/state/velmora/service.db"},
      {"", "/h", "sqlite:/h/.local/state/velmora/service.db"},
      {nullptr, "relative", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const Home& h : homes) {
    EXPECT_EQ(service::DefaultDatabase(h.stateHome, h.home), h.database)
        << (h.stateHome ? h.stateHome : "(unset)") << " " << (h.home ? h.home : "(unset)");
  }
  const char* before = std::getenv("XDG_STATE_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_STATE_HOME", "/state/of/test", 1);
  auto d = service::ParseOptions({}, std::nullopt);
  if (before) {
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->config.database, "sqlite:/state/of/test/velmora/service.db");
  EXPECT_EQ(d->config.keepReports, 10'000u);
  EXPECT_EQ(d->config.keepDays, 30);
  EXPECT_EQ(d->config.lease.count(), 30'000);

  for (const char* database : {"memory", "sqlite:reports.db", "sqlite:/var/lib/v/r.db",
                               "postgresql://u:pw@db.example/velmora", "postgres:///velmora"}) {
    auto o = service::ParseOptions({"--database", database}, std::nullopt);
    ASSERT_TRUE(o) << database << ": " << o.error().message;
    EXPECT_EQ(o->config.database, database);
  }
  auto o = service::ParseOptions(
      {"--keep-reports", "5", "--keep-days=2", "--lease-ms", "900", "--database", "memory"},
      std::nullopt);
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->config.keepReports, 5u);
  EXPECT_EQ(o->config.keepDays, 2);
  EXPECT_EQ(o->config.lease.count(), 900);

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--database", "mysql://u:hunter2@db/velmora"}, "--database: expected memory, sqlite:PATH"},
      {{"--database=sqlite:"}, "--database: expected memory, sqlite:PATH"},
      {{"--database", "Memory"}, "--database: expected memory, sqlite:PATH"},
      {{"--keep-reports", "0"}, "--keep-reports: expected a number from 1 to"},
      {{"--keep-days", "0"}, "--keep-days: expected a number from 1 to 36500"},
      {{"--lease-ms", "50"}, "--lease-ms: expected a number from 100 to"},
  };
  for (const auto& [args, message] : refused) {
    SCOPED_TRACE(args[0]);
    auto r = service::ParseOptions(args, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(message), std::string::npos) << r.error().message;
    EXPECT_EQ(r.error().message.find("hunter2"), std::string::npos) << r.error().message;
  }
}

TEST(Options, ReadsTheLimitsAndTheirDefaults) {
  auto d = service::ParseOptions({}, std::nullopt);
  ASSERT_TRUE(d);
  const service::HttpLimits& l = d->config.limits;
  EXPECT_EQ(l.maxHeaderBytes, 16u * 1024);
  EXPECT_EQ(l.maxHeaderLines, 100u);
  EXPECT_EQ(l.maxBodyBytes, 1024u * 1024);
  EXPECT_EQ(l.requestTimeout.count(), 10'000);
  EXPECT_EQ(l.idleTimeout.count(), 5'000);
  EXPECT_EQ(l.maxConnections, 10'000u);
  EXPECT_EQ(l.maxConnectionsPerPeer, 256u);
  EXPECT_EQ(l.maxToolRunsPerPeer, 8u);
  EXPECT_EQ(l.maxQueuedToolRuns, 256u);
  // --help lists every limit with its default.
  const std::string usage = service::Usage();
  for (const char* text :
       {"--max-header-bytes N", "(default 16384", "--max-header-lines N", "(default 100",
        "--max-body-bytes N", "(default 1048576", "--request-timeout-ms N", "(default 10000",
        "--idle-timeout-ms N", "(default 5000", "--max-connections N", "(default 10000",
        "--max-connections-per-peer N", "(default 256", "--allow-host NAME", "--no-token",
        "--tls-cert FILE", "--tls-key FILE"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
  for (const char* text : {"--max-tool-runs-per-peer N", "(default 8;", "--max-queued-tool-runs N"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  auto runs = service::ParseOptions(
      {"--max-tool-runs-per-peer", "2", "--max-queued-tool-runs=0", "--access-log", "off"},
      std::nullopt);
  ASSERT_TRUE(runs) << runs.error().message;
  EXPECT_EQ(runs->config.limits.maxToolRunsPerPeer, 2u);
  EXPECT_EQ(runs->config.limits.maxQueuedToolRuns, 0u);
  EXPECT_EQ(runs->config.accessLog, "off");
  EXPECT_EQ(service::Config{}.accessLog, "");  // standard error
  EXPECT_FALSE(service::ParseOptions({"--access-log="}, std::nullopt));

  auto o = service::ParseOptions(
      {"--max-header-bytes=2048", "--max-header-lines", "20", "--max-body-bytes", "0",
       "--request-timeout-ms", "250", "--idle-timeout-ms=100", "--max-connections", "50",
       "--max-connections-per-peer", "5", "--allow-host", "Velmora.Internal", "--allow-host",
       "[fd00::1]", "--tls-cert", "c.pem", "--tls-key=k.pem"},
      std::nullopt);
  ASSERT_TRUE(o) << o.error().message;
  const service::Config& c = o->config;
  EXPECT_EQ(c.limits.maxHeaderBytes, 2048u);
  EXPECT_EQ(c.limits.maxHeaderLines, 20u);
  EXPECT_EQ(c.limits.maxBodyBytes, 0u);
  EXPECT_EQ(c.limits.requestTimeout.count(), 250);
  EXPECT_EQ(c.limits.idleTimeout.count(), 100);
  EXPECT_EQ(c.limits.maxConnections, 50u);
  EXPECT_EQ(c.limits.maxConnectionsPerPeer, 5u);
  EXPECT_EQ(c.allowHosts, (std::vector<std::string>{"velmora.internal", "[fd00::1]"}));
  EXPECT_EQ(c.tlsCert, "c.pem");
  EXPECT_EQ(c.tlsKey, "k.pem");
}

// A token that could never be matched, or none where the network can reach
// the service, stops it at start; no message shows a token or the value of
// an option the service does not know.
TEST(Options, TokenRules) {
  struct Row {
    std::vector<std::string> args;
    std::optional<std::string> env;
    std::string message;  // empty: accepted
  };
  const std::vector<Row> rows{
      {{"--token", "abc"}, std::nullopt, ""},
      {{"--token=a b"}, std::nullopt, ""},  // inner white space can be sent
      {{"--token="}, std::nullopt, "--token: the token is empty"},
      {{"--token", ""}, std::nullopt, "--token: the token is empty"},
      {{}, std::string(""), "VELMORA_SERVICE_TOKEN is empty"},
      {{"--token", "abc "}, std::nullopt, "starts or ends with a space"},
      {{"--token", " abc"}, std::nullopt, "starts or ends with a space"},
      {{"--token", "ab\tc"}, std::nullopt, "holds a control character at byte 3"},
      {{"--token", "abc\n"}, std::nullopt, "holds a control character"},
      {{}, std::string("abc\x7f"), "VELMORA_SERVICE_TOKEN holds a control character"},
      {{"--listen", "0.0.0.0:8081"}, std::nullopt, "is not a loopback address"},
      {{"--listen", "[::]:8081"}, std::nullopt, "is not a loopback address"},
      {{"--listen", "0.0.0.0:8081", "--no-token"}, std::nullopt, ""},
      {{"--listen", "0.0.0.0:8081", "--token", "abc"}, std::nullopt, ""},
      {{"--listen", "0.0.0.0:8081"}, std::string("abc"), ""},
      {{"--listen", "127.0.0.2:8081"}, std::nullopt, ""},
      {{"--listen", "[::1]:8081"}, std::nullopt, ""},
      {{"--listen", "localhost:8081"}, std::nullopt, ""},
      {{"--no-token", "--token", "abc"}, std::nullopt, "--token and --no-token contradict"},
      {{"--tokn=hunter2"}, std::nullopt, "unknown option \"--tokn\""},
      {{"hunter2"}, std::nullopt, "unexpected argument 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.args));
    auto o = service::ParseOptions(r.args, r.env);
    if (r.message.empty()) {
      EXPECT_TRUE(o) << o.error().message;
      continue;
    }
    ASSERT_FALSE(o);
    EXPECT_NE(o.error().message.find(r.message), std::string::npos) << o.error().message;
    for (const char* secret : {"abc", "hunter2"}) {
      EXPECT_EQ(o.error().message.find(secret), std::string::npos) << o.error().message;
    }
  }
}

// The scheme is a word in any letter case; the token is exact.
TEST(Bearer, TheSchemeInAnyCaseAndOnlyTheExactTokenPass) {
  using service::auth::Authorized;
  EXPECT_TRUE(Authorized("", ""));
  EXPECT_TRUE(Authorized("Bearer anything", ""));
  const std::vector<std::pair<std::string, bool>> cases{
      {"Bearer s3cret", true},   {"", false},
      {"Bearer", false},         {"Bearer ", false},
      {"bearer s3cret", true},   {"BEARER s3cret", true},
      {"bEaReR s3cret", true},   {"Bearer S3CRET", false},
      {"Bearer s3cre", false},   {"Bearerxs3cret", false},
      {"Bearer s3cret2", false}, {"Bearer  s3cret", false},
      {"Basic s3cret", false},   {"s3cret", false},
  };
  for (const auto& [header, ok] : cases) EXPECT_EQ(Authorized(header, "s3cret"), ok) << header;
}

}  // namespace
