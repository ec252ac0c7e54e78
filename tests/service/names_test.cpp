// Domain names as a report accepts them, Punycode, and the local checks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "service/reports/domain.h"
#include "service/reports/local_checks.h"
#include "service/reports/profiles.h"
#include "service/reports/punycode.h"

namespace {

using namespace service::reports;

TEST(Punycode, KnownLabelsBothWays) {
  // Samples from RFC 3492 section 7.1 and common names.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"bücher", "bcher-kva"},
      {"münchen", "mnchen-3ya"},
      {"例え", "r8jz45g"},
      {"ليهمابتكلموشعربي؟", "egbpdaj6bu4bxfgehfvwxn"},
      {"他们为什么不说中文", "ihqwcrb4cv8a8dqg056pqjye"},
      {"abc", "abc-"},
  };
  for (const auto& [unicode, puny] : cases) {
    SCOPED_TRACE(unicode);
    auto points = DecodeUtf8(unicode);
    ASSERT_TRUE(points);
    auto encoded = PunycodeEncode(*points);
    ASSERT_TRUE(encoded) << encoded.error().message;
    EXPECT_EQ(*encoded, puny);
    auto decoded = PunycodeDecode(puny);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(EncodeUtf8(*decoded), unicode);
  }
  for (const char* bad : {"a-!", "99999999999", "bcher-kv"}) {
    EXPECT_FALSE(PunycodeDecode(bad)) << bad;
  }
}

TEST(ParseDomain, RefusesWhatIsNoName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "enter a domain name"},
      {"exa mple.com", "no spaces or control characters"},
      {"example.com\n", "no spaces or control characters"},
      {"https://example.com", "cannot stand in a domain name"},
      {"user@example.com", "cannot stand in a domain name"},
      {"a..example", "has an empty label"},
      {".example", "has an empty label"},
      {"example.com..", "has an empty label"},
      {std::string(250, 'a') + ".com", "longer than 253"},
      {"192.0.2.1", "is an IP address"},
      {"bad\xff.example", "not valid UTF-8"},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    auto name = ParseDomain(input);
    ASSERT_FALSE(name);
    EXPECT_NE(name.error().message.find(message), std::string::npos) << name.error().message;
    EXPECT_TRUE(name.error().message.starts_with("domain: "));
  }
}

TEST(ParseDomain, MakesLowerCaseALabels) {
  auto name = ParseDomain("Www.Bücher.DE.");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->trailingDot);
  EXPECT_EQ(name->ascii(), "www.xn--bcher-kva.de");
  ASSERT_EQ(name->labels.size(), 3u);
  EXPECT_TRUE(name->labels[1].unicode);
}

// The status every local check gives for a name; "" where it does not matter.
TEST(LocalChecks, JudgeNames) {
  struct Row {
    std::string domain;
    std::map<std::string, std::string> status;
  };
  const std::vector<Row> rows{
      {"example.org",
       {{"name-length", "pass"},
        {"label-length", "pass"},
        {"label-characters", "pass"},
        {"tld-present", "pass"},
        {"idn-form", "pass"},
        {"reserved-hyphens", "pass"},
        {"special-use", "warn"},
        {"normalized-form", "pass"}}},
      {"mail.velmora.net", {{"special-use", "pass"}, {"normalized-form", "pass"}}},
      {"Velmora.NET.", {{"normalized-form", "info"}}},
      {std::string(64, 'a') + ".com", {{"label-length", "fail"}}},
      {std::string(63, 'a') + ".com", {{"label-length", "pass"}}},
      {"-bad.example.net", {{"label-characters", "fail"}}},
      {"bad-.example.net", {{"label-characters", "fail"}}},
      {"_dmarc.example.net", {{"label-characters", "warn"}}},
      {"localhost", {{"tld-present", "fail"}, {"special-use", "warn"}}},
      {"host.123", {{"tld-present", "fail"}}},
      {"host.x", {{"tld-present", "warn"}}},
      {"bücher.de", {{"idn-form", "info"}, {"label-characters", "pass"}}},
      {"xn--bcher-kva.de", {{"idn-form", "info"}}},
      {"xn--abc-.de", {{"idn-form", "fail"}}},  // decodes to plain ASCII
      {"ab--cd.example.net", {{"reserved-hyphens", "warn"}}},
      {"printer.local", {{"special-use", "warn"}}},
      {"router.home.arpa", {{"special-use", "warn"}}},
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." +
           std::string(61, 'd'),
       {{"name-length", "pass"}}},
  };
  const auto checks = LocalChecks();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.domain);
    auto name = ParseDomain(row.domain);
    ASSERT_TRUE(name) << name.error().message;
    for (const auto& check : checks) {
      const auto want = row.status.find(std::string(check->ID()));
      if (want == row.status.end()) continue;
      const Outcome o = check->Run(*name, {});
      EXPECT_EQ(o.status, want->second) << check->ID() << ": " << o.explanation;
      EXPECT_FALSE(o.explanation.empty());
    }
  }
}

TEST(Profiles, GrowFromHistoricToFull) {
  const auto historic = ProfileChecks("historic");
  const auto modern = ProfileChecks("modern");
  const auto full = ProfileChecks("full");
  ASSERT_TRUE(historic && modern && full);
  EXPECT_LT(historic->size(), modern->size());
  EXPECT_LT(modern->size(), full->size());
  EXPECT_EQ(full->size(), LocalChecks().size());
  for (const char* bad : {"", "Full", "full ", "quick"}) EXPECT_FALSE(ProfileChecks(bad)) << bad;
}

}  // namespace
