// How to fix each finding: every result of the fixture zones that is not a
// pass carries a remedy and at least one reference in its evidence; a pass
// carries neither; and where the check knows the record, the remedy holds
// its exact text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/net/checks/report_checks.h"
#include "service/reports/domain.h"
#include "service/reports/local_checks.h"
#include "service/reports/run_check.h"
#include "support/dns_responder.h"
#include "support/fixture_zones.h"
#include "support/test_env.h"
#include "wire/object.h"
#include "wire/reader.h"

namespace {

using namespace service::net;

class Remedies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dns = new testnet::DnsResponder(testnet::AllZones()); }
  static void TearDownTestSuite() { delete dns; }

  // Every check of a "full" report, the name checks first, on `domain`.
  static std::vector<engine::types::Result> audit(std::string_view domain) {
    auto name = service::reports::ParseDomain(domain);
    EXPECT_TRUE(name.has_value());
    std::vector<std::shared_ptr<const service::reports::Check>> all =
        service::reports::LocalChecks();
    for (auto& c : checks::ReportChecks(
             std::make_shared<const Env>(testnet::LocalEnv(dns->server())), "full")) {
      all.push_back(std::move(c));
    }
    std::vector<engine::types::Result> out;
    for (const auto& c : all) {
      auto r = service::reports::RunCheck(*c, *name, {});
      EXPECT_TRUE(r.has_value());
      if (r) out.push_back(std::move(*r));
    }
    return out;
  }

  static wire::Map evidence(const engine::types::Result& r) {
    wire::Object o;
    EXPECT_TRUE(wire::ReadPayload(r.Evidence.bytes, o).has_value()) << r.Evidence.bytes;
    return o.members.value_or(wire::Map{});
  }

  static std::string remedy(std::string_view domain, std::string_view check) {
    for (const auto& r : audit(domain)) {
      if (r.ID != check) continue;
      const wire::Map ev = evidence(r);
      const auto found = ev.find("remedy");
      return found != ev.end() && found->second.kind() == wire::Value::Kind::kText
                 ? found->second.asText()
                 : std::string();
    }
    return "no check " + std::string(check);
  }

  static testnet::DnsResponder* dns;
};
testnet::DnsResponder* Remedies::dns = nullptr;

TEST_F(Remedies, EveryFindingThatIsNotAPassSaysHowToFixIt) {
  int judged = 0;
  for (const char* domain : {"good.test", "broken.test", "missing.test", "voids.test",
                             "mxalias.test", "dmarcorg.test", "dmarcsp.test", "caaupper.test",
                             "nullmx.test", "expired.test", "dsother.test", "aliases.test"}) {
    for (const auto& r : audit(domain)) {
      SCOPED_TRACE(std::string(domain) + " " + r.ID + " " + r.Status + ": " + r.Explanation);
      const wire::Map ev = evidence(r);
      const auto remedyText = ev.find("remedy");
      const auto references = ev.find("references");
      if (r.Status == "pass") {
        EXPECT_EQ(remedyText, ev.end());
        EXPECT_EQ(references, ev.end());
        continue;
      }
      ++judged;
      ASSERT_NE(remedyText, ev.end());
      ASSERT_EQ(remedyText->second.kind(), wire::Value::Kind::kText);
      EXPECT_GT(remedyText->second.asText().size(), 20u);
      ASSERT_NE(references, ev.end());
      ASSERT_EQ(references->second.kind(), wire::Value::Kind::kList);
      ASSERT_FALSE(references->second.asList().empty());
      for (const wire::Value& ref : references->second.asList()) {
        ASSERT_EQ(ref.kind(), wire::Value::Kind::kText);
        EXPECT_TRUE(ref.asText().starts_with("RFC ") || ref.asText().starts_with("draft-"))
            << ref.asText();
      }
    }
  }
  EXPECT_GT(judged, 40);
}

struct RemedyCase {
  const char* domain;
  const char* check;
  const char* holds;  // a part of the remedy: the record to publish
};

void PrintTo(const RemedyCase& c, std::ostream* os) { *os << c.domain << " " << c.check; }

class RemedyText : public Remedies, public ::testing::WithParamInterface<RemedyCase> {};

TEST_P(RemedyText, HoldsTheRecordToPublish) {
  const std::string text = remedy(GetParam().domain, GetParam().check);
  EXPECT_NE(text.find(GetParam().holds), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Records, RemedyText,
    ::testing::Values(
        // Two SPF records, "v=spf1 -all" and "v=spf1 +all": one, merged, ending in -all.
        RemedyCase{"broken.test", "spf", "broken.test. IN TXT \"v=spf1 -all\""},
        RemedyCase{"missing.test", "spf", "missing.test. IN TXT \"v=spf1 mx -all\""},
        RemedyCase{"missing.test", "dmarc",
                   "_dmarc.missing.test. IN TXT \"v=DMARC1; p=none; "
                   "rua=mailto:dmarc-reports@missing.test\""},
        // p=bogus: a policy receivers know, in its place.
        RemedyCase{"broken.test", "dmarc", "_dmarc.broken.test. IN TXT \"v=DMARC1; p=none\""},
        RemedyCase{"missing.test", "caa", "missing.test. IN CAA 0 issue \""},
        RemedyCase{"missing.test", "mx", "missing.test. IN MX 10 mail.missing.test."},
        RemedyCase{"mxalias.test", "mx", "mxalias.test. IN MX 10 "},
        RemedyCase{"broken.test", "caa", "critical flag (128)"},
        RemedyCase{"missing.test", "tls-rpt",
                   "_smtp._tls.missing.test. IN TXT \"v=TLSRPTv1; "
                   "rua=mailto:tls-reports@missing.test\""},
        RemedyCase{"missing.test", "mta-sts", "_mta-sts.missing.test. IN TXT \"v=STSv1; id="},
        RemedyCase{"broken.test", "soa",
                   "broken.test. IN SOA ns1.broken.test. hostmaster.broken.test. 2 3600 900 "},
        RemedyCase{"voids.test", "spf", "voids.test. IN TXT \"v=spf1 mx -all\""},
        RemedyCase{"dsother.test", "dnssec", "DS"}),
    [](const auto& info) {
      std::string name = std::string(info.param.domain) + "_" + info.param.check;
      for (char& c : name) {
        if (c == '.' || c == '-') c = '_';
      }
      return name;
    });

}  // namespace
