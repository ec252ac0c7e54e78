// Domain names as a report accepts them, their IDNA form, and the local checks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "service/reports/domain.h"
#include "service/reports/local_checks.h"
#include "service/reports/profiles.h"

namespace {

using namespace service::reports;

// Non-ASCII and xn-- labels go through IDNA2008 with the UTS 46 mapping:
// a valid label gets its A-label, any other keeps the reason it fails.
TEST(ParseDomain, ConvertsLabelsByIdna2008) {
  struct Row {
    std::string input;
    std::string ascii;  // the whole name's ASCII form, when every label converts
    std::string error;  // part of the first failing label's reason
  };
  const std::vector<Row> rows{
      {"bücher.de", "xn--bcher-kva.de", ""},
      {"Bücher.DE", "xn--bcher-kva.de", ""},
      {"straße.de", "xn--strae-oqa.de", ""},  // non-transitional: ß stays
      {"例え.テスト", "xn--r8jz45g.xn--zckzah", ""},
      {"XN--BCHER-KVA.de", "xn--bcher-kva.de", ""},
      {"ｅｘａｍｐｌｅ。com", "example.com", ""},  // fullwidth letters, ideographic stop
      {"a\xEF\xBF\xBD.example", "", "U+FFFD, the replacement character"},
      {"xn--zn7c.example", "", "U+FFFD"},
      {"\xE2\x98\x83.example", "", "U+2603 is disallowed or unassigned"},
      {"a\xCD\xB8.example", "", "U+0378 is disallowed or unassigned"},
      {"xn--abc-.de", "", "not a valid IDNA2008 label"},
      {"xn--bcher-kv.de", "", "not a valid IDNA2008 label"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    auto name = ParseDomain(r.input);
    ASSERT_TRUE(name) << name.error().message;
    std::string error;
    for (const Label& l : name->labels) {
      if (error.empty()) error = l.error;
    }
    if (r.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(name->ascii(), r.ascii);
    } else {
      EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
  }
  auto decoded = ParseDomain("xn--bcher-kva.de");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->labels[0].uLabel, "bücher");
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
      {"xn--abc-.de", {{"idn-form", "fail"}}},  // not valid Punycode
      {"bad\xEF\xBF\xBD.example", {{"idn-form", "fail"}, {"label-characters", "fail"}}},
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
