// Terminal cell widths in a pseudo-terminal: wide, emoji, combining and
// variation-selected text in a column leaves the next column where it
// belongs. Widths follow East Asian Width and emoji presentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_process.h"
#include "support/fake_service.h"

namespace clitest {
namespace {

using testsupport::FakeService;
using testsupport::Reply;

std::string check(std::string_view status, std::string_view category, std::string_view id) {
  std::string c = R"({"id":")";
  c.append(id).append(R"(","category":")").append(category);
  c.append(R"(","status":")").append(status).append(R"(","explanation":"x","duration_ms":1})");
  return c;
}

TEST(CliWidths, ColumnsStayInPlaceAfterWideAndEmojiText) {
  FakeService fake;
  const std::vector<std::string> checks{
      check("pass", "dns", "a1"),
      check("warn", "\u30e1\u30fc\u30eb", "a2"),  // katakana: two cells each
      check("info", "\u2709\ufe0f", "a3"),        // an emoji narrow by default, made wide by FE0F
      check("fail", "e\u0301", "a4"),             // a combining accent takes no cell
      check("pass", "A\ufe0f", "a5"),             // FE0F after a letter asks for nothing
      check("pass", "\U0001F600", "a6"),          // an emoji wide by default
  };
  std::string list;
  for (const std::string& c : checks) list.append(list.empty() ? "" : ",").append(c);
  fake.on("GET", "/api/v1/reports/w-1",
          Reply::Json(R"({"id":"w-1","domain":"w.test","profile":"full","status":"completed",)"
                      R"("created_at":"2026-12-21T08:00:00Z","checks":[)" +
                      list + "]}"));
  CliOptions o;
  o.args = {"report", "w-1"};
  o.env = {{"VELMORA_API_URL", fake.url()}, {"NO_COLOR", "1"}};
  o.outTerminal = true;
  const CliResult r = RunCli(o);
  ASSERT_EQ(r.status, 1) << r.err;
  // STATUS is six cells and CATEGORY, the widest of the column, eight: every
  // ID starts 6 + 2 + 8 + 2 cells in, so the padding after each category is
  // 10 cells less its width.
  for (const std::string& row : {
           std::string("PASS    dns       a1"),
           std::string("WARN    \u30e1\u30fc\u30eb    a2"),
           std::string("INFO    \u2709\ufe0f        a3"),
           std::string("FAIL    e\u0301         a4"),
           std::string("PASS    A\ufe0f         a5"),
           std::string("PASS    \U0001F600        a6"),
       }) {
    EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
  }
}

}  // namespace
}  // namespace clitest
