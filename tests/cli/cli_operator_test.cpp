// What the command line adds for an operator, against the local service and
// the fixture zones: the service's reason for a refusal, the compact view
// of the common look-ups, tools found by ID, and the checks that arrived
// when the service dies in the middle of an audit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli_process.h"
#include "local_service_fixture.h"

namespace clitest {
namespace {

using CliOperator = LocalServiceTest;

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;  // the whole of standard error
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CliRefusal : public CliOperator, public ::testing::WithParamInterface<RefusalCase> {};

// The sentence the service wrote stands after the status, on the one line.
TEST_P(CliRefusal, PrintsTheServicesReasonAfterTheStatus) {
  const CliResult r = run(GetParam().args);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CliRefusal,
    ::testing::Values(
        RefusalCase{"PortOutOfRange",
                    {"run", "tcp-connect", "127.0.0.1:99999"},
                    "velmora: server returned 400 Bad Request: tcp-connect: \"127.0.0.1:99999\": "
                    "the port must be 1 to 65535\n"},
        RefusalCase{"UnknownTool",
                    {"run", "nosuch-tool", "x"},
                    "velmora: server returned 404 Not Found: unknown tool \"nosuch-tool\"\n"},
        RefusalCase{"BadDomain",
                    {"audit", "bad domain", "-q"},
                    "velmora: server returned 400 Bad Request: domain: a domain name holds no "
                    "spaces or control characters\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShortCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class CliShort : public CliOperator, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(CliShort, PrintsAFewLinesAsDigShortDoes) {
  const CliResult r = run(GetParam().args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, CliShort,
    ::testing::Values(
        ShortCase{"DnsLookup",
                  {"run", "--short", "dns-lookup", "good.test"},
                  "A     192.0.2.10\n"
                  "AAAA  2001:db8::10\n"
                  "MX    10 mx1.good.test\n"
                  "NS    ns1.good.test\n"
                  "NS    ns2.good.test\n"
                  "TXT   \"v=spf1 mx include:_spf.good.test -all\"\n"
                  "SOA   ns1.good.test hostmaster.good.test 2026122101 7200 3600 1209600 3600\n"
                  "CAA   0 issue \"ca.example\"\n"},
        ShortCase{"MxLookup",
                  {"run", "mx-lookup", "good.test", "--short"},
                  "10 mx1.good.test 192.0.2.25 2001:db8::25\n"},
        ShortCase{"TxtLookup",
                  {"run", "--short", "txt-lookup", "_dmarc.good.test"},
                  "\"v=DMARC1; p=reject; adkim=s; rua=mailto:dmarc@good.test\"\n"},
        ShortCase{"TxtNone", {"run", "--short", "txt-lookup", "missing.test"}, "; TXT: none\n"},
        ShortCase{"ReverseDns", {"run", "--short", "reverse-dns", "192.0.2.25"}, "mx1.good.test\n"},
        ShortCase{"CaaLookup",
                  {"run", "--short", "caa-lookup", "good.test"},
                  "0 issue \"ca.example\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliOperator, ShortTcpConnectIsOneLine) {
  // The service's own port is one that is certainly open.
  const std::string port = service_->url().substr(service_->url().rfind(':') + 1);
  const CliResult r = run({"run", "--short", "tcp-connect", "127.0.0.1:" + port});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("127.0.0.1:" + port + " 127.0.0.1 open ")) << r.out;
  EXPECT_TRUE(r.out.ends_with("ms\n")) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

TEST_F(CliOperator, ToolsFindsIDsAndExitsOneWhenNothingMatches) {
  const CliResult byID = run({"tools", "txt-lookup"});
  EXPECT_EQ(byID.status, 0) << byID.err;
  EXPECT_NE(byID.out.find("\ntxt-lookup "), std::string::npos) << byID.out;

  const CliResult none = run({"tools", "no-such-tool-at-all"});
  EXPECT_EQ(none.status, 1) << none.err;
  EXPECT_EQ(none.out, "No catalog entries loaded or no matches found.\n");
  const CliResult noneJson = run({"tools", "no-such-tool-at-all", "--json"});
  EXPECT_EQ(noneJson.status, 1);
  EXPECT_EQ(noneJson.out, "");
}

// Under the table of checks, how to fix each one that is not a pass.
TEST_F(CliOperator, ReportViewPrintsHowToFix) {
  const CliResult r = run({"audit", "broken.test", "--profile", "historic", "-q"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::size_t fixes = r.out.find("\nHow to fix:\n");
  ASSERT_NE(fixes, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  spf: Publish exactly one SPF record", fixes), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("broken.test. IN TXT \"v=spf1 -all\" (RFC 7208 3.2, RFC 7208 4.5)\n", fixes),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("  name-length: ", fixes), std::string::npos) << "a pass needs no fix";
}

class CliOperatorSlow : public CliOperator {
 protected:
  int checkDelayMs() const override { return 500; }
};

// The service dies after a few checks: those are printed, then the error.
TEST_F(CliOperatorSlow, PrintsTheChecksThatArrivedWhenTheServiceDies) {
  CliOptions o = options({"audit", "good.test", "--profile", "historic"});
  // On a terminal, as an operator watches it; plain text, so the table reads back.
  o.outTerminal = true;
  o.errTerminal = true;
  o.env.emplace_back("NO_COLOR", "1");
  CliProcess cli(o);
  ASSERT_TRUE(cli.WaitForErr("Check 2 of 9 ")) << cli.Wait().err;
  service_->Kill();
  service_.reset();
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(
      r.out.starts_with("Checks that arrived before the report could not be fetched:\n"
                        "CHECK "))
      << r.out;
  // Each check with the last thing its events said, in the order they came.
  const std::size_t first = r.out.find("\nname-length ");
  const std::size_t second = r.out.find("\nlabel-length ");
  ASSERT_NE(first, std::string::npos) << r.out;
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_LT(first, second);
  EXPECT_NE(r.out.find(" Check 1 of 9 name-length: PASS\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Check 2 of 9 label-length: PASS\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("velmora: Get \"" + o.env[0].second), std::string::npos) << r.err;
}

}  // namespace
}  // namespace clitest
