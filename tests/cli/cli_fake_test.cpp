// The velmora program against the scripted fake service: each command's
// output, JSON lines read back, exit statuses, where the token and endpoint
// come from, terminals and colour, and Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_process.h"
#include "client/records.h"
#include "queue/progress_event.h"
#include "support/fake_service.h"
#include "wire/object.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace clitest {
namespace {

using client::ReportDetail;
using engine::types::Result;
using testsupport::FakeService;
using testsupport::Piece;
using testsupport::Reply;

constexpr std::string_view kHealth =
    R"({"service":"velmora-fake","database":"memory","version":"9.9"})";
constexpr std::string_view kTools = R"({"tools":[
  {"id":"dns-lookup","name":"DNS Lookup","category":"dns","purpose":"Resolves the records of a name",
   "provenance":"native","availability":"implemented","execution":"sync"},
  {"id":"spf","name":"SPF Check","category":"mail","purpose":"Reads and judges an SPF record",
   "provenance":"native","availability":"implemented","execution":"sync"},
  {"id":"whois","name":"WHOIS","category":"registration","purpose":"Registration data of a domain",
   "provenance":"external","availability":"planned","execution":"async"}]})";

wire::Time at(std::string_view text) { return wire::Time::Parse(text).value(); }

Result check(std::string id, std::string category, std::string status, std::string explanation,
             std::int32_t ms) {
  Result r;
  r.ID = std::move(id);
  r.Category = std::move(category);
  r.Status = std::move(status);
  r.Explanation = std::move(explanation);
  r.Evidence.bytes = R"({"hosts":["mx1.example.com"]})";
  r.Vantage = "dns 127.0.0.1:53";
  r.DurationMs = ms;
  r.ObservedAt = at("2026-12-21T08:00:01Z");
  return r;
}

// A report of `checks`; its summary counts them.
ReportDetail report(std::string id, std::string status, std::vector<Result> checks) {
  ReportDetail r;
  r.ID = std::move(id);
  r.Domain = "example.com";
  r.Profile = "full";
  r.Status = std::move(status);
  engine::types::ReportSummary s;
  s.Domain = r.Domain;
  s.Profile = r.Profile;
  for (const Result& c : checks) {
    ++s.TotalChecks;
    s.Passed += c.Status == "pass";
    s.Warnings += c.Status == "warn";
    s.Failures += c.Status == "fail";
    s.TotalDuration += c.DurationMs;
  }
  r.Summary = s;
  r.Checks = std::move(checks);
  r.CreatedAt = at("2026-12-21T08:00:00Z");
  return r;
}

const ReportDetail kPassing =
    report("r-1", "completed",
           {check("mx", "mail", "pass", "1 MX host, each with an address", 12),
            check("ipv6", "dns", "info", "No AAAA record", 7)});

ReportDetail running() {
  ReportDetail r;
  r.ID = "r-2";
  r.Domain = "b.example";
  r.Profile = "modern";
  r.Status = "running";
  r.CreatedAt = at("2026-12-21T09:00:00Z");
  return r;
}

std::string json(const ReportDetail& r) { return wire::WriteRecord(r); }

std::string event(std::string_view status, int percentage, std::string_view message) {
  queue::ProgressEvent e;
  e.Status = std::string(status);
  e.Percentage = percentage;
  e.Message = std::string(message);
  return "data: " + wire::WriteRecord(e) + "\n\n";
}

class CliFake : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.on("GET", "/api/v1/health", Reply::Json(std::string(kHealth)));
    fake_.on("GET", "/api/v1/tools", Reply::Json(std::string(kTools)));
    fake_.on("POST", "/api/v1/tools/dns-lookup/run",
             Reply::Json(R"({"name":"example.com","answers":["192.0.2.1"]})"));
    // DEL and the C1 control CSI (U+009B) stay raw in a JSON text.
    fake_.on("POST", "/api/v1/tools/spf/run",
             Reply::Json("{\"record\":\"v=spf1\\u007f \xc2\x9b"
                         "2J -all\"}"));
    fake_.on("GET", "/api/v1/reports/r-1", Reply::Json(json(kPassing)));
    fake_.on("GET", "/api/v1/reports?limit=20",
             Reply::Json(R"({"reports":[)" + json(running()) + "," + json(kPassing) + "]}"));
  }

  // Options that reach the fake through the environment, as a user's shell would.
  CliOptions options(std::vector<std::string> args) const {
    CliOptions o;
    o.args = std::move(args);
    o.env = {{"VELMORA_API_URL", fake_.url()}};
    return o;
  }

  CliResult run(std::vector<std::string> args) const { return RunCli(options(std::move(args))); }

  // Scripts one audit of `domain`: queued as `id`, the events, then `final`.
  void scriptAudit(const std::string& id, std::vector<Piece> events, const ReportDetail& final,
                   Reply::End end = Reply::End::kClose) {
    ReportDetail queued;
    queued.ID = id;
    queued.Status = "queued";
    fake_.on("POST", "/api/v1/reports", Reply::Json(json(queued), "HTTP/1.1 202 Accepted"));
    fake_.on("GET", "/api/v1/reports/" + id + "/events", Reply::Events(std::move(events), end));
    fake_.on("GET", "/api/v1/reports/" + id, Reply::Json(json(final)));
    fake_.on("POST", "/api/v1/reports/" + id + "/cancel", Reply::Json(R"({"cancelled":true})"));
  }

  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : fake_.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  FakeService fake_;
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "output does not end with a line feed";
  return out;
}

// --- output of each command -------------------------------------------------

struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
  int status = 0;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class CliOutput : public CliFake, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(CliOutput, PrintsTheTable) {
  const CliResult r = run(GetParam().args);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliOutput,
    ::testing::Values(
        OutputCase{"Health",
                   {"health"},
                   "SERVICE       VERSION  DATABASE  TOOLS\n"
                   "velmora-fake  9.9      memory    3\n"},
        OutputCase{"Tools",
                   {"tools"},
                   "ID          AVAILABILITY  CATEGORY      NAME\n"
                   "dns-lookup  implemented   dns           DNS Lookup\n"
                   "spf         implemented   mail          SPF Check\n"
                   "whois       planned       registration  WHOIS\n"},
        // Filtered as the directory filters: trimmed, any case, one run across the fields.
        OutputCase{"ToolsSearch",
                   {"tools", "  LOOKUP DNS resolves\t"},
                   "ID          AVAILABILITY  CATEGORY  NAME\n"
                   "dns-lookup  implemented   dns       DNS Lookup\n"},
        OutputCase{"ToolsNoMatch",
                   {"tools", "whois-server"},
                   "No catalog entries loaded or no matches found.\n",
                   1},
        OutputCase{
            "Run",
            {"run", "dns-lookup", "example.com"},
            "{\n  \"answers\": [\n    \"192.0.2.1\"\n  ],\n  \"name\": \"example.com\"\n}\n"},
        // Indented as the tool dialog shows it, the service's controls made visible.
        OutputCase{"RunWithControls",
                   {"run", "spf", "example.com"},
                   "{\n  \"record\": \"v=spf1\\x7f \\xc2\\x9b2J -all\"\n}\n"},
        OutputCase{"Report",
                   {"report", "r-1"},
                   "Domain: example.com  |  Passed: 1  |  Warnings: 0  |  Failures: 0  |  Total "
                   "Checks: 2 (19ms)\n"
                   "Report r-1 (profile full, completed)\n"
                   "\n"
                   "STATUS  CATEGORY  ID    DURATION  EXPLANATION\n"
                   "PASS    mail      mx    12ms      1 MX host, each with an address\n"
                   "INFO    dns       ipv6  7ms       No AAAA record\n"},
        OutputCase{"Reports",
                   {"reports"},
                   "ID   CREATED               DOMAIN       PROFILE  STATUS     CHECKS\n"
                   "r-2  2026-12-21T09:00:00Z  b.example    modern   running\n"
                   "r-1  2026-12-21T08:00:00Z  example.com  full     completed  1 passed, 0 "
                   "warnings, 0 failures\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFake, RunSendsTheInputUnderTheToolsParameterKey) {
  const CliResult r = run({"run", "dns-lookup", "example.com"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"domain":"example.com"})");
}

// --consent adds "consent": true beside the input; without it the body is
// the input alone, as the desktop sends it.
TEST_F(CliFake, RunConsentAddsTheConsentMember) {
  fake_.on("POST", "/api/v1/tools/port-scan/run", Reply::Json(R"({"open_ports":[]})"));
  const CliResult r = run({"run", "--consent", "port-scan", "example.com"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, R"({"consent":true,"input":"example.com"})");
}

TEST_F(CliFake, MarkdownOfAReportHasItsTableAndID) {
  const CliResult r = run({"report", "r-1", "--markdown"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("| \u2705 PASS | mail | mx | 12ms | 1 MX host, each with an address |\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("- Report ID: r-1\n"), std::string::npos) << r.out;
}

// --- JSON lines ---------------------------------------------------------------

template <class T>
std::vector<T> readLines(const std::string& out) {
  std::vector<T> records;
  for (const std::string& line : splitLines(out)) {
    T record;
    EXPECT_TRUE(wire::ReadPayload(line, record).has_value()) << line;
    records.push_back(record);
  }
  return records;
}

TEST_F(CliFake, JsonLinesReadBackIntoTheRecords) {
  {
    const auto health = readLines<client::Health>(run({"health", "--json"}).out);
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0].Service, "velmora-fake");
  }
  {
    const auto tools = readLines<catalog::Tool>(run({"--json", "tools"}).out);
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[2].ID, "whois");
  }
  {
    const auto runs = readLines<wire::Object>(run({"run", "dns-lookup", "x", "--json"}).out);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].members->at("name").asText(), "example.com");
  }
  {
    const auto reports = readLines<ReportDetail>(run({"report", "r-1", "--json"}).out);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0] == kPassing);
  }
  {
    const auto reports = readLines<ReportDetail>(run({"reports", "--json"}).out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0] == running());
    EXPECT_TRUE(reports[1] == kPassing);
  }
}

// --- exit statuses ------------------------------------------------------------

struct ExitCase {
  const char* name;
  std::vector<std::string> args;  // after the endpoint
  std::string endpoint;           // empty: the fake
  int status;
  std::string err;  // what standard error holds
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class CliExit : public CliFake, public ::testing::WithParamInterface<ExitCase> {
 protected:
  void SetUp() override {
    CliFake::SetUp();
    const auto script = [&](std::string id, std::string status, std::vector<Result> checks) {
      fake_.on("GET", "/api/v1/reports/" + id, Reply::Json(json(report(id, status, checks))));
    };
    script("warned", "completed", {check("spf", "mail", "warn", "~all", 3)});
    script("failed-check", "completed",
           {check("spf", "mail", "warn", "~all", 3), check("dmarc", "mail", "fail", "p=bogus", 4)});
    script("skipped", "completed", {check("bimi", "mail", "skip", "not asked", 0)});
    script("failed-report", "failed", {});
    script("still-running", "running", {check("mx", "mail", "pass", "ok", 1)});
    // An audit whose event stream the service refuses: the report never ends.
    scriptAudit("stuck", {}, report("stuck", "running", {}));
    fake_.on("GET", "/api/v1/reports/stuck/events",
             Reply::Status("HTTP/1.1 503 Service Unavailable"));
  }
};

TEST_P(CliExit, StatusSaysWhatHappened) {
  const ExitCase& c = GetParam();
  std::vector<std::string> args{"--endpoint", c.endpoint.empty() ? fake_.url() : c.endpoint};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const CliResult r = run(args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  if (!c.err.empty()) {
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CliExit,
    ::testing::Values(
        ExitCase{"PassAndInfo", {"report", "r-1"}, "", 0, ""},
        ExitCase{"Warn", {"report", "warned"}, "", 0, ""},
        ExitCase{"WarnFailsOnWarn", {"report", "warned", "--fail-on", "warn"}, "", 1, ""},
        ExitCase{"Fail", {"report", "failed-check"}, "", 1, ""},
        ExitCase{"FailOnFailIgnoresWarn", {"--fail-on=fail", "report", "warned"}, "", 0, ""},
        ExitCase{"Skip", {"report", "skipped", "--fail-on", "warn"}, "", 0, ""},
        ExitCase{"ReportFailed",
                 {"report", "failed-report"},
                 "",
                 3,
                 "velmora: report failed-report has not completed (status \"failed\")\n"},
        ExitCase{"ReportRunning", {"report", "still-running"}, "", 3, "(status \"running\")"},
        // Why it did not complete, in the client's words.
        ExitCase{"StreamRefused",
                 {"audit", "x.test", "-q"},
                 "",
                 3,
                 "velmora: report stuck has not completed (status \"running\"): server returned "
                 "503 Service Unavailable\n"},
        ExitCase{"UnknownReport",
                 {"report", "nothing"},
                 "",
                 3,
                 "velmora: server returned 404 Not Found\n"},
        ExitCase{"ServiceError", {"run", "whois", "example.com"}, "", 3, "server returned 404"},
        ExitCase{"NoService",
                 {"health"},
                 testsupport::kNothingListens,
                 3,
                 "velmora: health request: Get \"http://127.0.0.1:1/api/v1/health\": "},
        ExitCase{"BadEndpoint",
                 {"health"},
                 "ftp://127.0.0.1",
                 2,
                 "velmora: enter a valid API URL beginning with http:// or https://\n"},
        ExitCase{"UnknownOption", {"health", "--colour"}, "", 2, "unknown option --colour"},
        ExitCase{"UnknownCommand", {"status"}, "", 2, "unknown command \"status\""},
        ExitCase{"MissingOperand", {"run", "dns-lookup"}, "", 2, "run takes a TOOL and one INPUT"},
        ExitCase{"OptionOfAnotherCommand",
                 {"report", "r-1", "--limit", "5"},
                 "",
                 2,
                 "--limit applies to reports only"},
        ExitCase{"ConsentOutsideRun",
                 {"audit", "x.test", "--consent"},
                 "",
                 2,
                 "--consent applies to run only"},
        ExitCase{"BadProfile",
                 {"audit", "x.test", "--profile", "FULL"},
                 "",
                 2,
                 "--profile: expected historic, modern or full, got \"FULL\""},
        ExitCase{"BadParallel", {"audit", "x.test", "--parallel", "0"}, "", 2, "--parallel"},
        ExitCase{"BadFailOn", {"report", "r-1", "--fail-on", "info"}, "", 2, "--fail-on"},
        ExitCase{"TwoFormats", {"report", "r-1", "--json", "--markdown"}, "", 2, "exclude"},
        ExitCase{"MarkdownOfTools", {"tools", "--markdown"}, "", 2, "--markdown applies to"},
        ExitCase{"EmptyDomain", {"audit", " \t"}, "", 2, "please enter a valid domain name"},
        ExitCase{"TokenOnTheCommandLine",
                 {"--token", "secret", "health"},
                 "",
                 2,
                 "a token is never taken on the command line"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the report list contract -----------------------------------------------

TEST_F(CliFake, ReportsAsksForTheLimitAndAnEncodedBefore) {
  fake_.on("GET", "/api/v1/reports?limit=5&before=a%26b%20c%2F%C3%A9",
           Reply::Json(R"({"reports":[]})"));
  const CliResult r = run({"reports", "--limit", "5", "--before", "a&b c/\u00e9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "No reports.\n");
}

TEST_F(CliFake, ReportsSaysWhenTheServiceKeepsNoList) {
  for (const char* statusLine : {"HTTP/1.1 404 Not Found", "HTTP/1.1 405 Method Not Allowed"}) {
    SCOPED_TRACE(statusLine);
    fake_.on("GET", "/api/v1/reports?limit=20", Reply::Status(statusLine));
    const CliResult r = run({"reports"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "velmora: the service does not list reports\n");
    EXPECT_EQ(r.out, "");
  }
}

// --- token and endpoint -------------------------------------------------------

struct TokenCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> input;
  std::string authorization;  // empty: no header
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class CliToken : public CliFake, public ::testing::WithParamInterface<TokenCase> {
 protected:
  void SetUp() override {
    CliFake::SetUp();
    char path[] = "/tmp/velmora-token-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    tokenFile_ = path;
    std::ofstream(tokenFile_) << "file-token\n";
  }
  void TearDown() override { std::remove(tokenFile_.c_str()); }
  std::string tokenFile_;
};

TEST_P(CliToken, ComesFromTheEnvironmentAFileOrStandardInput) {
  const TokenCase& c = GetParam();
  CliOptions o = options({});
  for (const std::string& a : c.args) o.args.push_back(a == "FILE" ? tokenFile_ : a);
  o.args.push_back("health");
  o.env.insert(o.env.end(), c.env.begin(), c.env.end());
  o.input = c.input;
  const CliResult r = RunCli(o);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto requests = fake_.requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("Authorization"), c.authorization);
    EXPECT_EQ(request.hasHeader("Authorization"), !c.authorization.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CliToken,
    ::testing::Values(
        TokenCase{"None", {}, {}, {}, ""},
        TokenCase{"Environment", {}, {{"VELMORA_API_TOKEN", "env-token"}}, {}, "Bearer env-token"},
        TokenCase{"Fallback", {}, {{"API_TOKEN", "fallback-token"}}, {}, "Bearer fallback-token"},
        TokenCase{"EmptyCountsAsUnset",
                  {},
                  {{"VELMORA_API_TOKEN", ""}, {"API_TOKEN", "fallback-token"}},
                  {},
                  "Bearer fallback-token"},
        TokenCase{"FileOverEnvironment",
                  {"--token-file", "FILE"},
                  {{"VELMORA_API_TOKEN", "env-token"}},
                  {},
                  "Bearer file-token"},
        TokenCase{"StandardInput",
                  {"--token-file", "-"},
                  {},
                  " stdin token \r\n",
                  "Bearer  stdin token "},
        // One byte past a whole number of read buffers: that byte is kept.
        TokenCase{"StandardInputOneBytePastTheBuffers",
                  {"--token-file", "-"},
                  {},
                  std::string(8192, 't') + "z",
                  "Bearer " + std::string(8192, 't') + "z"},
        TokenCase{"FileOneBytePastTheBuffers",
                  {"--token-file", "/dev/stdin"},
                  {},
                  std::string(4096, 't') + "z\n",
                  "Bearer " + std::string(4096, 't') + "z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFake, OutputThatCannotBeWrittenIsAnError) {
  for (const auto& args :
       {std::vector<std::string>{"health"}, std::vector<std::string>{"report", "r-1", "--json"}}) {
    SCOPED_TRACE(args.front());
    CliOptions o = options(args);
    o.outFile = "/dev/full";
    const CliResult r = RunCli(o);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "velmora: write to standard output: No space left on device\n");
  }
}

TEST_F(CliFake, AnUnreadableTokenFileIsAUsageError) {
  const CliResult r = run({"--token-file", "/nonexistent/token", "health"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora: --token-file /nonexistent/token: No such file or directory\n");
  EXPECT_EQ(fake_.requestCount(), 0u);
}

// Typed at a terminal, the token is one line and is not echoed.
TEST_F(CliFake, ATokenTypedAtATerminalIsNotShown) {
  CliOptions o = options({"--token-file", "-", "health"});
  o.errTerminal = true;
  o.inTerminal = true;
  CliProcess cli(o);
  ASSERT_TRUE(cli.WaitForErr("velmora: bearer token: ")) << cli.Wait().err;
  cli.Type("typed-secret\n");
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("typed-secret"), std::string::npos) << r.err;
  ASSERT_FALSE(fake_.requests().empty());
  EXPECT_EQ(fake_.requests().front().header("Authorization"), "Bearer typed-secret");
}

// Ctrl+C (or a kill) at the prompt ends the program with the echo back on,
// as ssh and sudo leave the terminal.
TEST_F(CliFake, EndedAtTheTokenPromptTheTerminalEchoesAgain) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's runtime holds a signal back while the program waits in
  // a read it does not see (getline's, inside libstdc++), so the prompt does
  // not end on it there; the other builds run this test.
  GTEST_SKIP() << "signals are deferred under ThreadSanitizer";
#endif
  for (const int signal : {SIGINT, SIGTERM}) {
    CliOptions o = options({"--token-file", "-", "health"});
    o.errTerminal = true;
    o.inTerminal = true;
    CliProcess cli(o);
    ASSERT_TRUE(cli.WaitForErr("velmora: bearer token: ")) << cli.Wait().err;
    ASSERT_FALSE(cli.TerminalEchoes()) << "the echo is off while the token is typed";
    cli.Signal(signal);
    const CliResult r = cli.Wait();
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_TRUE(cli.TerminalEchoes()) << "signal " << signal;
  }
  EXPECT_EQ(fake_.requestCount(), 0u);
}

// A token is short: an endless or huge "token file" is refused, not read forever.
TEST_F(CliFake, AnEndlessTokenFileIsRefused) {
  const CliResult r = run({"--token-file", "/dev/zero", "health"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora: --token-file /dev/zero: longer than 65536 bytes\n");
  EXPECT_EQ(fake_.requestCount(), 0u);
}

TEST_F(CliFake, EndpointComesFromTheOptionOrTheEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const std::string fake = fake_.url();
  const std::string none = testsupport::kNothingListens;
  const Case cases[] = {
      {"Option", {"--endpoint", fake}, {{"VELMORA_API_URL", none}}},
      {"Variable", {}, {{"VELMORA_API_URL", fake}, {"API_URL", none}}},
      {"Fallback", {}, {{"VELMORA_API_URL", ""}, {"API_URL", fake}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliOptions o;
    o.args = c.args;
    o.args.push_back("health");
    o.env = c.env;
    const CliResult r = RunCli(o);
    EXPECT_EQ(r.status, 0) << r.err;
  }
}

// --- audits ---------------------------------------------------------------------

TEST_F(CliFake, AuditsInDomainOrderWithProgressOnStandardError) {
  // Each domain's report is named after it, whichever request comes first.
  fake_.onOther([](const testsupport::Request& request) {
    if (request.method == "POST" && request.target == "/api/v1/reports") {
      client::ReportDetail queued;
      wire::ReadPayload(request.body, queued).value();
      queued.ID = "r-" + queued.Domain;
      return Reply::Json(json(queued), "HTTP/1.1 202 Accepted");
    }
    const std::string prefix = "/api/v1/reports/r-";
    if (request.target.starts_with(prefix) && request.target.ends_with("/events")) {
      return Reply::Events(
          {{event("running", 50, "Checking MX records")}, {event("completed", 100, "")}});
    }
    if (request.target.starts_with(prefix)) {
      ReportDetail r = kPassing;
      r.ID = request.target.substr(prefix.size() - 2);
      r.Domain = r.ID.substr(2);
      r.Profile = "modern";
      r.Summary->Domain = r.Domain;
      return Reply::Json(json(r));
    }
    return Reply::Status("HTTP/1.1 404 Not Found");
  });
  const CliResult r = run({"audit", " a.test ", "b.test", "c.test", "--profile", "modern",
                           "--parallel", "2", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto reports = readLines<ReportDetail>(r.out);
  ASSERT_EQ(reports.size(), 3u) << r.out;
  EXPECT_EQ(reports[0].Domain, "a.test");
  EXPECT_EQ(reports[1].Domain, "b.test");
  EXPECT_EQ(reports[2].Domain, "c.test");

  std::vector<std::string> bodies;
  for (const auto& request : fake_.requests()) {
    if (request.method == "POST") bodies.push_back(request.body);
  }
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"domain":"a.test","profile":"modern"})",
                                              R"({"domain":"b.test","profile":"modern"})",
                                              R"({"domain":"c.test","profile":"modern"})"}));
  // Not a terminal: plain progress lines.
  for (const char* line : {"a.test: Report queued (ID: r-a.test). Streaming results...\n",
                           "b.test: 50% Checking MX records\n"}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  }
}

TEST_F(CliFake, QuietAuditWritesNothingToStandardError) {
  scriptAudit("r-q", {{event("completed", 100, "Done")}}, kPassing);
  const CliResult r = run({"audit", "example.com", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// A service whose texts hold escape sequences and line breaks.
ReportDetail hostile() {
  ReportDetail r = kPassing;
  r.Checks[0].Explanation = "red \x1b[31m clear \x1b[2J\nforged line";
  r.Checks[1].ID = "ipv6\r";
  return r;
}

TEST_F(CliFake, NoTerminalNoEscapeCodes) {
  scriptAudit("r-h",
              {{event("running", 10, "\x1b]0;title\x07 moving")}, {event("completed", 100, "")}},
              hostile());
  const CliResult r = run({"audit", "example.com"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("red \\x1b[31m clear \\x1b[2J\\x0aforged line\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("10% \\x1b]0;title\\x07 moving\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("ipv6\\x0d "), std::string::npos) << r.out;
}

struct TerminalCase {
  const char* name;
  bool outTerminal;
  std::optional<std::string> noColor;
  bool colour;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }

class CliTerminal : public CliFake, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(CliTerminal, ColourAndBadgesOnlyOnATerminalWithoutNoColor) {
  const TerminalCase& c = GetParam();
  CliOptions o = options({"report", "r-1"});
  o.outTerminal = c.outTerminal;
  if (c.noColor) o.env.emplace_back("NO_COLOR", *c.noColor);
  const CliResult r = RunCli(o);
  EXPECT_EQ(r.status, 0) << r.err;
  const bool painted = r.out.find("\x1b[32m\u2705 PASS\x1b[0m") != std::string::npos;
  EXPECT_EQ(painted, c.colour) << r.out;
  if (!c.colour) {
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPASS    mail"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, CliTerminal,
                         ::testing::Values(TerminalCase{"Terminal", true, {}, true},
                                           TerminalCase{"TerminalNoColor", true, "1", false},
                                           TerminalCase{"TerminalEmptyNoColor", true, "", true},
                                           TerminalCase{"Pipe", false, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliFake, ProgressIsOneLiveLineOnATerminal) {
  scriptAudit("r-t", {{event("running", 40, "Checking SPF")}, {event("completed", 100, "")}},
              kPassing);
  CliOptions o = options({"audit", "example.com"});
  o.errTerminal = true;
  const CliResult r = RunCli(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\r\x1b[Kexample.com  40%  Checking SPF  "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), std::string::npos) << "no line of its own: " << r.err;
  EXPECT_TRUE(r.err.ends_with("\r\x1b[K")) << "the line is taken away at the end";
}

// --- Ctrl+C ---------------------------------------------------------------------

// SIGTERM (a CI job's time-out) ends an audit the way Ctrl+C does.
class CliInterrupt : public CliFake, public ::testing::WithParamInterface<int> {};

TEST_P(CliInterrupt, CancelsTheReportOnTheServiceAndPrintsWhatArrived) {
  ReportDetail cancelled = report("r-c", "cancelled", {check("mx", "mail", "pass", "ok", 5)});
  scriptAudit("r-c", {{event("running", 10, "Started")}}, cancelled, Reply::End::kStall);
  CliProcess cli(options({"audit", "example.com"}));
  ASSERT_TRUE(cli.WaitForErr("10% Started\n")) << cli.Wait().err;
  cli.Signal(GetParam());
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.status, 130) << r.err;
  const auto t = targets();
  const auto cancel = std::find(t.begin(), t.end(), "POST /api/v1/reports/r-c/cancel");
  ASSERT_NE(cancel, t.end()) << ::testing::PrintToString(t);
  EXPECT_NE(std::find(cancel, t.end(), "GET /api/v1/reports/r-c"), t.end())
      << "fetched after the cancel: " << ::testing::PrintToString(t);
  EXPECT_NE(r.out.find("Report r-c (profile full, cancelled)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("has not completed"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "CtrlC" : "Sigterm";
                         });

// Ctrl+C ends with 130 even when an earlier domain already failed with 3.
TEST_F(CliFake, CtrlCAfterAFailedDomainStillExits130) {
  scriptAudit("r-2", {{event("running", 10, "Started")}}, kPassing, Reply::End::kStall);
  ReportDetail queued;
  queued.ID = "r-2";
  queued.Status = "queued";
  fake_.onSequence("POST", "/api/v1/reports",
                   {Reply::Status("HTTP/1.1 500 Internal Server Error"),
                    Reply::Json(json(queued), "HTTP/1.1 202 Accepted")});
  CliProcess cli(options({"audit", "broken.example", "second.example"}));
  ASSERT_TRUE(cli.WaitForErr("10% Started\n")) << cli.Wait().err;
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("500"), std::string::npos) << r.err;
}

// A token on standard input is short too: past 64 KiB it is refused.
TEST_F(CliFake, ATokenOnStandardInputPastItsLimitIsRefused) {
  CliOptions o = options({"--token-file", "-", "health"});
  o.input = std::string(64 * 1024 + 1, 't');
  const CliResult r = RunCli(o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora: --token-file -: longer than 65536 bytes\n");
  EXPECT_EQ(fake_.requestCount(), 0u);
}

TEST_F(CliFake, SecondCtrlCExitsAtOnce) {
  scriptAudit("r-s", {{event("running", 10, "Started")}}, kPassing, Reply::End::kStall);
  Reply never;
  never.neverAnswer = true;
  fake_.on("POST", "/api/v1/reports/r-s/cancel", never);
  CliProcess cli(options({"audit", "example.com"}));
  ASSERT_TRUE(cli.WaitForErr("10% Started\n")) << cli.Wait().err;
  cli.Signal(SIGINT);
  // The cancel request hangs, so only the second Ctrl+C can end the program.
  const auto cancelSent = [&] {
    const auto t = targets();
    return std::find(t.begin(), t.end(), "POST /api/v1/reports/r-s/cancel") != t.end();
  };
  while (!cancelSent()) ASSERT_TRUE(fake_.waitForRequests(fake_.requestCount() + 1));
  cli.Signal(SIGINT);
  const CliResult r = cli.Wait();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.out, "") << "nothing fetched";
}

}  // namespace
}  // namespace clitest
