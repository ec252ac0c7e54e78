// The report exports read back: JSON into an equal record, the Markdown table
// and the HTML table cell by cell, with texts that try to break out of them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "client/records.h"
#include "export/html.h"
#include "export/json.h"
#include "export/markdown.h"
#include "wire/display.h"
#include "wire/reader.h"

namespace {

using client::ReportDetail;
using engine::types::Result;

wire::Time at(std::string_view text) {
  auto t = wire::Time::Parse(text);
  EXPECT_TRUE(t.has_value()) << text;
  return t.value_or(wire::Time{});
}

Result check(std::string id, std::string status, std::string explanation,
             std::string evidence = R"({"hosts":["mx1.example.com"],"count":1})") {
  Result r;
  r.ID = std::move(id);
  r.Category = "mail";
  r.Status = std::move(status);
  r.Explanation = std::move(explanation);
  r.Evidence.bytes = std::move(evidence);
  r.Vantage = "dns 127.0.0.1:53";
  r.DurationMs = 12;
  r.ObservedAt = at("2026-12-21T08:04:58.5+01:00");
  return r;
}

ReportDetail sampleReport() {
  ReportDetail r;
  r.ID = "r-7f3e";
  r.Domain = "example.com";
  r.Profile = "full";
  r.Status = "completed";
  r.Summary = engine::types::ReportSummary{.Domain = "example.com",
                                           .Profile = "full",
                                           .TotalChecks = 5,
                                           .Passed = 1,
                                           .Warnings = 1,
                                           .Failures = 1,
                                           .Info = 1,
                                           .Skipped = 1,
                                           .TotalDuration = 60,
                                           .Checks = {}};
  r.Checks = {check("mx", "pass", "1 MX host"), check("spf", "warn", "~all"),
              check("dmarc", "fail", "p=bogus"), check("ipv6", "info", "no AAAA"),
              check("bimi", "skip", "not asked", "null")};
  r.CreatedAt = at("2026-12-21T08:04:58Z");
  r.StartedAt = at("2026-12-21T08:04:58.25Z");
  r.CompletedAt = at("2026-12-21T08:04:59.125Z");
  return r;
}

// Texts that try to end a table row, open an element or start markup, and
// what a reader of each export gets back for them. Markdown turns every line
// break into <br> and other controls into U+FFFD; HTML keeps line feeds and
// tabs (the cell shows them) and turns other controls into U+FFFD.
struct Hostile {
  const char* name;
  std::string text;
  std::string markdownBack;
  std::string htmlBack;
};

const std::vector<Hostile> kHostile{
    {"Pipes", "a | b || c", "a | b || c", "a | b || c"},
    {"Backticks", "run `rm -rf` or ```fence```", "run `rm -rf` or ```fence```",
     "run `rm -rf` or ```fence```"},
    {"Script", "<script>alert(1)</script>", "<script>alert(1)</script>",
     "<script>alert(1)</script>"},
    {"Markup", "**bold** _it_ [x](http://y) ![i](j) ~~s~~ # h",
     "**bold** _it_ [x](http://y) ![i](j) ~~s~~ # h",
     "**bold** _it_ [x](http://y) ![i](j) ~~s~~ # h"},
    {"Backslashes", "C:\\path\\| \\", "C:\\path\\| \\", "C:\\path\\| \\"},
    {"Entities", "&amp; &lt;b&gt; \"q\" 'a'", "&amp; &lt;b&gt; \"q\" 'a'",
     "&amp; &lt;b&gt; \"q\" 'a'"},
    {"Newlines", "one\ntwo\r\nthree\rfour", "one\ntwo\nthree\nfour",
     "one\ntwo\uFFFD\nthree\uFFFDfour"},
    {"Controls", "tab\tesc\x1b[31mred", "tab esc\uFFFD[31mred", "tab\tesc\uFFFD[31mred"},
    {"BadUtf8", "x\xffy", "x\uFFFDy", "x\uFFFDy"},
};

ReportDetail hostileReport() {
  ReportDetail r = sampleReport();
  r.Checks.clear();
  for (const Hostile& h : kHostile) {
    // The hostile text in the ID and the explanation alike.
    Result c = check(std::string(h.name) + " " + h.text, "fail", h.text,
                     R"({"note":"```</pre><script>x</script>|"})");
    c.Category = h.text;
    r.Checks.push_back(c);
  }
  r.Domain = "<b>ex|ample</b>.com";
  return r;
}

// --- JSON -----------------------------------------------------------------

// A record as a read makes it: evidence present (null when the service sent
// null) and texts in valid UTF-8.
ReportDetail asRead(ReportDetail report) {
  std::erase_if(report.Checks, [](const Result& c) { return c.ID.starts_with("BadUtf8"); });
  return report;
}

TEST(ExportJson, ReadsBackIntoAnEqualRecord) {
  for (const ReportDetail& report : {sampleReport(), asRead(hostileReport()), ReportDetail{}}) {
    SCOPED_TRACE(report.Domain);
    for (const std::string& json :
         {report_export::ToJson(report), report_export::ToJsonLine(report)}) {
      ReportDetail back;
      ASSERT_TRUE(wire::ReadPayload(json, back).has_value()) << json;
      EXPECT_TRUE(back == report) << json << "\nread back as\n" << report_export::ToJson(back);
    }
  }
}

TEST(ExportJson, ALineHoldsNoLineBreakEvenWhenEvidenceCameSpaced) {
  ReportDetail report = sampleReport();
  report.Checks[0].Evidence.bytes = "{\n  \"a b\": [1,\t2],\r\n  \"c\": \"x\\\" y\"\n}";
  const std::string line = report_export::ToJsonLine(report);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  ReportDetail back;
  ASSERT_TRUE(wire::ReadPayload(line, back).has_value());
  EXPECT_EQ(back.Checks[0].Evidence.bytes, R"({"a b":[1,2],"c":"x\" y"})");
  back.Checks[0].Evidence = report.Checks[0].Evidence;
  EXPECT_TRUE(back == report);
}

// --- Markdown ---------------------------------------------------------------

// What a CommonMark reader shows for one inline text of the export.
std::string unescapeMarkdown(std::string_view cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    const std::string_view rest = cell.substr(i);
    if (cell[i] == '\\' && i + 1 < cell.size()) {
      out.push_back(cell[++i]);
    } else if (rest.starts_with("<br>")) {
      out.push_back('\n');
      i += 3;
    } else if (rest.starts_with("&lt;")) {
      out.push_back('<');
      i += 3;
    } else if (rest.starts_with("&gt;")) {
      out.push_back('>');
      i += 3;
    } else if (rest.starts_with("&amp;")) {
      out.push_back('&');
      i += 4;
    } else {
      out.push_back(cell[i]);
    }
  }
  return out;
}

// The cells of a table row as a GitHub table reads them: split at every pipe
// that no backslash escapes, the outer pipes dropped, cells trimmed.
std::vector<std::string> rowCells(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size()) {
      cell.append(row.substr(i, 2));
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell.push_back(row[i]);
    }
  }
  cells.push_back(cell);
  EXPECT_TRUE(cells.front().empty() && cells.back().empty()) << row;
  std::vector<std::string> inner(cells.begin() + 1, cells.end() - 1);
  for (std::string& c : inner) {
    c = c.substr(1, c.size() - 2);  // the one space on each side
  }
  return inner;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The rows under the checks table's delimiter line.
std::vector<std::vector<std::string>> markdownRows(const std::string& markdown) {
  const std::vector<std::string> all = lines(markdown);
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  for (const std::string& line : all) {
    if (line == "| --- | --- | --- | --- | --- |") {
      inTable = true;
    } else if (inTable && line.starts_with("|")) {
      rows.push_back(rowCells(line));
    } else if (inTable) {
      break;
    }
  }
  return rows;
}

// The bodies of the fenced blocks, in order; a block ends only at a line of
// its own fence.
std::vector<std::string> fencedBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::string fence;
  std::string body;
  for (const std::string& line : lines(markdown)) {
    if (fence.empty()) {
      if (line.starts_with("```")) fence = line.substr(0, line.find_first_not_of('`'));
    } else if (line == fence) {
      blocks.push_back(body.empty() ? body : body.substr(0, body.size() - 1));
      body.clear();
      fence.clear();
    } else {
      body.append(line).push_back('\n');
    }
  }
  EXPECT_TRUE(fence.empty()) << "a fenced block is not closed";
  return blocks;
}

TEST(ExportMarkdown, TableHoldsEveryCheckStatusAndIDInOrder) {
  const ReportDetail report = sampleReport();
  const std::string md = report_export::ToMarkdown(report);
  const auto rows = markdownRows(md);
  const std::vector<std::string> badges{"\u2705 PASS", "\u26A0\uFE0F WARN", "\u274C FAIL",
                                        "\u2139\uFE0F INFO", "\u23ED\uFE0F SKIP"};
  ASSERT_EQ(rows.size(), report.Checks.size()) << md;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u) << md;
    EXPECT_EQ(rows[i][0], badges[i]);
    EXPECT_EQ(rows[i][1], "mail");
    EXPECT_EQ(rows[i][2], report.Checks[i].ID);
    EXPECT_EQ(rows[i][3], "12ms");
    EXPECT_EQ(unescapeMarkdown(rows[i][4]), report.Checks[i].Explanation);
  }
  EXPECT_NE(md.find("Domain: example.com  \\|  Passed: 1  \\|  Warnings: 1  \\|  Failures: 1  "
                    "\\|  Total Checks: 5 (60ms)"),
            std::string::npos)
      << md;
  EXPECT_NE(md.find("- Report ID: r-7f3e\n"), std::string::npos) << md;

  const auto blocks = fencedBlocks(md);
  ASSERT_EQ(blocks.size(), report.Checks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i], *wire::Display(report.Checks[i].Evidence));
  }
}

TEST(ExportMarkdown, HostileTextsStayInsideTheirCells) {
  const ReportDetail report = hostileReport();
  const std::string md = report_export::ToMarkdown(report);
  const auto rows = markdownRows(md);
  ASSERT_EQ(rows.size(), kHostile.size()) << md;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Hostile& h = kHostile[i];
    SCOPED_TRACE(h.name);
    ASSERT_EQ(rows[i].size(), 5u) << md;
    EXPECT_EQ(unescapeMarkdown(rows[i][1]), h.markdownBack);
    EXPECT_EQ(unescapeMarkdown(rows[i][2]), std::string(h.name) + " " + h.markdownBack);
    EXPECT_EQ(unescapeMarkdown(rows[i][4]), h.markdownBack);
  }
  // No HTML but the line breaks the export writes itself, outside the fenced blocks.
  std::string outside;
  bool fenced = false;
  for (const std::string& line : lines(md)) {
    if (line.starts_with("```")) fenced = !fenced;
    if (!fenced) outside.append(line).push_back('\n');
  }
  for (std::size_t at = outside.find('<'); at != std::string::npos;
       at = outside.find('<', at + 1)) {
    EXPECT_EQ(outside.compare(at, 4, "<br>"), 0) << outside.substr(at, 40);
  }
  // The evidence holds backticks, yet each block closes at its own fence.
  const auto blocks = fencedBlocks(md);
  ASSERT_EQ(blocks.size(), kHostile.size());
  EXPECT_EQ(blocks[0], *wire::Display(report.Checks[0].Evidence));
}

// DEL and C1 controls are legal raw inside JSON strings, so the display form
// keeps them; shown in a terminal, U+009B starts an escape sequence.
TEST(ExportMarkdown, EvidenceHoldsNoControlCharacter) {
  ReportDetail report = sampleReport();
  report.Checks[0].Evidence.bytes =
      "{\"note\":\"del\x7f csi\xc2\x9b"
      "2J\"}";
  const auto blocks = fencedBlocks(report_export::ToMarkdown(report));
  ASSERT_EQ(blocks.size(), report.Checks.size());
  EXPECT_EQ(blocks[0], "{\n  \"note\": \"del\uFFFD csi\uFFFD2J\"\n}");
}

// The fence is longer than the longest run of backticks in the evidence, and
// an explanation that starts with a line feed keeps it as a break.
TEST(ExportMarkdown, FenceOutrunsTheEvidenceAndALeadingLineFeedIsABreak) {
  ReportDetail report = sampleReport();
  report.Checks[0].Evidence.bytes = R"({"note":"a ````` b"})";
  report.Checks[1].Explanation = "\nstarts on its second line";
  const std::string md = report_export::ToMarkdown(report);
  EXPECT_NE(md.find("\n``````json\n"), std::string::npos) << md;
  EXPECT_EQ(md.find("\n```json\n{\n  \"note\""), std::string::npos) << md;
  const auto rows = markdownRows(md);
  ASSERT_EQ(rows.size(), report.Checks.size()) << md;
  EXPECT_EQ(rows[1][4], "<br>starts on its second line");
}

// --- HTML -------------------------------------------------------------------

std::string unescapeHtml(std::string_view text) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool matched = false;
    for (const auto& [entity, c] : kEntities) {
      if (text.substr(i).starts_with(entity)) {
        out.push_back(c);
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  return out;
}

// The name of every tag in the document, in order ("tr", "/tr").
std::vector<std::string> tags(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    const std::size_t end = html.find_first_of(" >", at);
    out.push_back(html.substr(at + 1, end - at - 1));
  }
  return out;
}

// The text of each <td> of each row of the checks table.
std::vector<std::vector<std::string>> htmlRows(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t body = html.find("<tbody>");
  const std::size_t bodyEnd = html.find("</tbody>");
  for (std::size_t tr = html.find("<tr>", body); tr < bodyEnd; tr = html.find("<tr>", tr + 1)) {
    const std::size_t trEnd = html.find("</tr>", tr);
    std::vector<std::string> cells;
    for (std::size_t td = html.find("<td", tr); td < trEnd; td = html.find("<td", td + 1)) {
      const std::size_t open = html.find('>', td) + 1;
      const std::size_t close = html.find("</td>", open);
      cells.push_back(html.substr(open, close - open));
    }
    rows.push_back(cells);
  }
  return rows;
}

TEST(ExportHtml, TableHoldsEveryCheckWithItsColouredBadge) {
  const ReportDetail report = sampleReport();
  const std::string html = report_export::ToHtml(report);
  const auto rows = htmlRows(html);
  const std::vector<std::string> badges{"pass\">\u2705 PASS", "warn\">\u26A0\uFE0F WARN",
                                        "fail\">\u274C FAIL", "info\">\u2139\uFE0F INFO",
                                        "skip\">\u23ED\uFE0F SKIP"};
  ASSERT_EQ(rows.size(), report.Checks.size()) << html;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], "<span class=\"badge " + badges[i] + "</span>");
    EXPECT_EQ(rows[i][2], report.Checks[i].ID);
  }
  EXPECT_NE(html.find("<dt>Report ID</dt><dd>r-7f3e</dd>"), std::string::npos);
  EXPECT_NE(html.find(".badge.fail {"), std::string::npos) << "badge colours";
  EXPECT_EQ(html.find("http"), std::string::npos) << "the document fetches nothing";
}

TEST(ExportHtml, HostileTextsOpenNoElement) {
  const ReportDetail report = hostileReport();
  const std::string html = report_export::ToHtml(report);
  const std::set<std::string> allowed{"!DOCTYPE", "html", "head",  "meta",    "title", "style",
                                      "body",     "h1",   "h2",    "h3",      "p",     "dl",
                                      "dt",       "dd",   "table", "thead",   "tbody", "tr",
                                      "th",       "td",   "span",  "section", "pre"};
  for (std::string tag : tags(html)) {
    if (tag.starts_with("/")) tag.erase(0, 1);
    EXPECT_TRUE(allowed.contains(tag)) << "tag <" << tag << ">";
  }
  const auto rows = htmlRows(html);
  ASSERT_EQ(rows.size(), kHostile.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Hostile& h = kHostile[i];
    SCOPED_TRACE(h.name);
    EXPECT_EQ(unescapeHtml(rows[i][1]), h.htmlBack);
    EXPECT_EQ(unescapeHtml(rows[i][2]), std::string(h.name) + " " + h.htmlBack);
    EXPECT_EQ(unescapeHtml(rows[i][4]), h.htmlBack);
  }
}

// Every element the export opens it closes, in order, whatever the texts hold.
TEST(ExportHtml, EveryElementIsClosedInOrder) {
  const std::set<std::string> empty{"!DOCTYPE", "meta"};
  for (const ReportDetail& report : {sampleReport(), hostileReport()}) {
    ReportDetail leading = report;
    leading.Checks[0].Explanation = "\nafter a line feed";
    const std::string html = report_export::ToHtml(leading);
    std::vector<std::string> open;
    for (const std::string& tag : tags(html)) {
      if (empty.contains(tag)) continue;
      if (!tag.starts_with("/")) {
        open.push_back(tag);
        continue;
      }
      ASSERT_FALSE(open.empty()) << "<" << tag << "> closes nothing";
      EXPECT_EQ("/" + open.back(), tag) << html;
      open.pop_back();
    }
    EXPECT_TRUE(open.empty()) << "left open: " << ::testing::PrintToString(open);
    EXPECT_NE(html.find("\nafter a line feed"), std::string::npos);
  }
}

}  // namespace
