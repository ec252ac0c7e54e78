// The header analyzer on two made-up messages shaped like real ones, one
// also pasted with its line breaks lost; it asks nothing of the network.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "service/tools/dns/dns_tools.h"
#include "service/tools/mail/mail_tools.h"
#include "service/tools/network/network_tools.h"
#include "service/tools/reference/reference_tools.h"
#include "service/tools/registry.h"
#include "service/tools/web/web_tools.h"
#include "support/dns_responder.h"
#include "support/reply_access.h"
#include "support/test_env.h"

namespace {

using namespace service::net;
namespace tools = service::tools;
using testnet::At;
using testnet::TextsOf;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VELMORA_HEADER_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The block as a one-line entry receives it: every line break a space.
std::string oneLine(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') continue;
    out += c == '\n' ? ' ' : c;
  }
  return out;
}

class EmailHeaderTest : public ::testing::Test {
 protected:
  wire::Map run(const std::string& input) {
    auto r = tools::Find("email-header")->run(env_, input);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : wire::Map{};
  }
  void TearDown() override { EXPECT_EQ(dns_.udpQueries() + dns_.tcpQueries(), 0); }
  testnet::DnsResponder dns_{{}};
  Env env_ = testnet::LocalEnv(dns_.server());
};

TEST_F(EmailHeaderTest, ANewsletterWithAndWithoutItsLineBreaks) {
  const std::string block = fixture("newsletter.eml");
  for (const std::string& input : {block, oneLine(block)}) {
    const wire::Map r = run(input);
    SCOPED_TRACE(At(r, "line_breaks_lost").asBool() ? "line breaks lost" : "line breaks kept");
    EXPECT_EQ(At(r, "status").asText(), "pass");
    EXPECT_TRUE(
        At(r, "verdict").asText().starts_with("3 hops in 3 s; SPF pass, DKIM pass, DMARC pass."))
        << At(r, "verdict").asText();
    EXPECT_EQ(At(r, "subject").asText(), "Your December digest");
    const auto& hops = At(r, "received").asList();
    ASSERT_EQ(hops.size(), 3u);
    EXPECT_EQ(At(hops[0], "from").asText(), "app-3.internal.news.example.org");
    EXPECT_EQ(At(hops[0], "from_address").asText(), "198.51.100.7");
    EXPECT_EQ(At(hops[1], "by").asText(), "mx.example.com");
    EXPECT_EQ(At(hops[1], "with").asText(), "ESMTPS");
    EXPECT_EQ(At(hops[1], "for").asText(), "alice@example.com");
    EXPECT_EQ(At(hops[1], "time").asText(), "2024-12-03T10:15:06Z");
    EXPECT_EQ(At(hops[1], "delay_s").asNumber(), 2);
    EXPECT_EQ(At(hops[2], "delay_s").asNumber(), 1);
    EXPECT_EQ(At(r, "submitted_after_s").asNumber(), 2);
    EXPECT_EQ(At(At(r, "alignment"), "spf_alignment").asText(), "relaxed");
    EXPECT_EQ(At(At(r, "message_id"), "domain").asText(), "news.example.org");
    const auto& results = At(At(r, "authentication_results").asList().at(0), "results").asList();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(At(At(results[0], "properties"), "header.s").asText(), "s2024");
    EXPECT_EQ(At(At(r, "dkim_signatures").asList().at(0), "d").asText(), "news.example.org");
    EXPECT_TRUE(TextsOf(At(r, "problems")).empty()) << TextsOf(At(r, "problems")).front();
  }
}

TEST_F(EmailHeaderTest, ASpoofedInvoiceFailsOnEveryCount) {
  const wire::Map r = run(fixture("spoofed.eml"));
  EXPECT_FALSE(At(r, "line_breaks_lost").asBool());
  EXPECT_EQ(At(r, "status").asText(), "fail");
  EXPECT_EQ(At(At(r, "authentication"), "spf").asText(), "fail");
  EXPECT_EQ(At(At(r, "authentication"), "dkim").asText(), "none");
  EXPECT_EQ(At(At(r, "alignment"), "spf_alignment").asText(), "none");
  EXPECT_FALSE(At(At(r, "message_id"), "valid").asBool());
  const std::vector<std::string> expected{
      "dmarc was recorded as fail",
      "spf was recorded as fail",
      "the hop to mx.corp.example.com is dated 4 s before the one before it: a clock is wrong",
      "the Date field is later than the last hop: the sender's clock is ahead",
      "the Message-ID is not of the form <left@right>",
      "the Return-Path domain invoices-portal.test is not aligned with the From domain "
      "corp.example.com, so SPF cannot pass DMARC for it",
  };
  EXPECT_EQ(TextsOf(At(r, "problems")), expected);
  // The body after the empty line is not read as header fields.
  EXPECT_EQ(At(r, "fields_found").asNumber(), 10);
}

}  // namespace
