#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMainWindow>
#include <optional>

#include "clientui/main_window.h"
#include "clientui/shell.h"
#include "clientui/widgets/password_entry.h"

namespace {

// One start: the four variables (nullopt = unset) and the entries' initial texts.
struct EnvCase {
  const char* name;
  std::optional<const char*> velmoraUrl, apiUrl, velmoraToken, apiToken;
  const char* endpoint;
  const char* token;
};

const EnvCase kCases[] = {
    {"NothingSet", {}, {}, {}, {}, "http://127.0.0.1:8081", ""},
    {"EmptyCountsAsUnset", "", "", "", "", "http://127.0.0.1:8081", ""},
    {"FallbackWhenFirstUnset", {}, "http://b:1", {}, "tb", "http://b:1", "tb"},
    {"FallbackWhenFirstEmpty", "", "http://b:1", "", "tb", "http://b:1", "tb"},
    {"FirstWinsOverFallback", "http://a:1", "http://b:1", "ta", "tb", "http://a:1", "ta"},
    {"FirstAlone", "http://a:1", {}, "ta", {}, "http://a:1", "ta"},
    {"ValuesKeptUntrimmed", "  http://a:1 ", {}, " t a ", {}, "  http://a:1 ", " t a "},
    {"OnlySpacesCounts", "   ", "http://b:1", {}, {}, "   ", ""},
    {"Utf8Kept",
     "http://b\xC3\xBC\x63her:1",
     {},
     "\xE2\x82\xAC",
     {},
     "http://b\xC3\xBC\x63her:1",
     "\xE2\x82\xAC"},
};

class ShellEnvironment : public ::testing::TestWithParam<EnvCase> {
 protected:
  static constexpr const char* kNames[] = {"VELMORA_API_URL", "API_URL", "VELMORA_API_TOKEN",
                                           "API_TOKEN"};
  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      had_[i] = qEnvironmentVariableIsSet(kNames[i]);
      saved_[i] = qgetenv(kNames[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) had_[i] ? qputenv(kNames[i], saved_[i]) : qunsetenv(kNames[i]);
  }
  static void apply(const char* name, const std::optional<const char*>& value) {
    value ? qputenv(name, QByteArray(*value)) : qunsetenv(name);
  }

  QByteArray saved_[4];
  bool had_[4] = {};
};

TEST_P(ShellEnvironment, InitialEntryTexts) {
  const EnvCase& c = GetParam();
  apply("VELMORA_API_URL", c.velmoraUrl);
  apply("API_URL", c.apiUrl);
  apply("VELMORA_API_TOKEN", c.velmoraToken);
  apply("API_TOKEN", c.apiToken);

  clientui::Shell* shell = clientui::buildMainWindow();
  EXPECT_EQ(shell->endpointEntry->text(), QString::fromUtf8(c.endpoint));
  EXPECT_EQ(shell->tokenEntry->text(), QString::fromUtf8(c.token));
  EXPECT_EQ(shell->tokenEntry->placeholderText(), QStringLiteral("API bearer token (optional)"));
  shell->window->close();
}

INSTANTIATE_TEST_SUITE_P(Table, ShellEnvironment, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
