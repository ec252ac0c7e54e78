// The one rule that answers a failed tool run: 400 for unreadable input,
// 403 for a refusal, 503 for a stop, 200 with the finding for a target that
// failed; and the DNS answers that say nothing about a name.
#include <gtest/gtest.h>

#include <chrono>

#include "service/net/checks/lookup.h"
#include "service/tools/failure.h"
#include "support/reply_access.h"

namespace {

namespace tools = service::tools;
using testnet::At;
using wire::ErrorKind;

TEST(ToolFailureTest, EachKindOfErrorHasOneAnswer) {
  const struct {
    ErrorKind kind;
    int status;
  } rows[] = {
      {ErrorKind::kInvalidInput, 400}, {ErrorKind::kRefused, 403},    {ErrorKind::kCancelled, 503},
      {ErrorKind::kNoAnswer, 200},     {ErrorKind::kStatus, 200},     {ErrorKind::kDeadline, 200},
      {ErrorKind::kTransport, 200},    {ErrorKind::kSyntax, 200},     {ErrorKind::kLimit, 200},
      {ErrorKind::kTruncated, 200},    {ErrorKind::kEndOfInput, 200}, {ErrorKind::kOther, 200},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.kind));
    EXPECT_EQ(tools::HttpStatusOf(tools::Classify(wire::Error{"x", r.kind})), r.status);
  }
}

TEST(ToolFailureTest, AFailedStepIsAFindingWithItsStepErrorAndTime) {
  const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(50);
  const wire::Error e{"DNS query a.test NS: SERVFAIL", ErrorKind::kStatus};
  const wire::Map m = tools::FailedStep("lookup", e, start);
  EXPECT_EQ(At(m, "status").asText(), "fail");
  EXPECT_EQ(At(m, "step").asText(), "lookup");
  EXPECT_EQ(At(m, "error").asText(), e.message);
  EXPECT_EQ(At(m, "verdict").asText(), "The lookup step failed: DNS query a.test NS: SERVFAIL");
  EXPECT_GE(At(m, "elapsed_ms").asNumber(), 50.0);

  const wire::Map warned = tools::FailedStep("connect", e, start, "warn", "Could not connect.");
  EXPECT_EQ(At(warned, "status").asText(), "warn");
  EXPECT_EQ(At(warned, "verdict").asText(), "Could not connect.");
}

TEST(ToolFailureTest, OnlyNoErrorAndNxDomainSaySomethingAboutAName) {
  for (const auto& [rcode, text, conclusive] :
       {std::tuple{0, "NOERROR", true}, std::tuple{3, "NXDOMAIN", true},
        std::tuple{2, "SERVFAIL", false}, std::tuple{5, "REFUSED", false},
        std::tuple{4, "NOTIMP", false}}) {
    SCOPED_TRACE(text);
    service::net::dns::Answer a;
    a.rcode = rcode;
    a.rcodeText = text;
    const auto read = service::net::checks::Conclusive(a, "a.test", "SRV");
    EXPECT_EQ(read.has_value(), conclusive);
    if (!conclusive) {
      EXPECT_EQ(read.error().kind, ErrorKind::kStatus);
      EXPECT_EQ(read.error().message, std::string("DNS query a.test SRV: ") + text);
    }
  }
  const auto silent = service::net::checks::Conclusive(
      wire::Fail(ErrorKind::kNoAnswer, "no answer from 127.0.0.1"), "a.test", "SRV");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, ErrorKind::kNoAnswer);
}

}  // namespace
