// The remedy in a check's evidence, printed under its explanation by the
// Markdown and HTML exports.
#include "export/remedy.h"

#include <gtest/gtest.h>

#include <string>

#include "export/html.h"
#include "export/markdown.h"

namespace {

engine::types::Result withEvidence(std::string evidence) {
  engine::types::Result r;
  r.ID = "spf";
  r.Category = "mail";
  r.Status = "fail";
  r.Explanation = "Two SPF records.";
  r.Evidence.bytes = std::move(evidence);
  return r;
}

TEST(Remedy, ReadsTheTextAndReferences) {
  const auto fix = report_export::RemedyOf(withEvidence(
      R"({"remedy":"Publish one <record>","references":["RFC 7208 3.2",4,"RFC 7208 4.5"]})"));
  ASSERT_TRUE(fix.has_value());
  EXPECT_EQ(fix->text, "Publish one <record>");
  EXPECT_EQ(fix->ReferencesText(), "RFC 7208 3.2, RFC 7208 4.5");
  for (const char* none : {"", "null", "[]", R"({"remedy":""})", R"({"remedy":3})", "{"}) {
    EXPECT_FALSE(report_export::RemedyOf(withEvidence(none)).has_value()) << none;
  }
}

TEST(Remedy, ExportsPrintItUnderTheExplanation) {
  client::ReportDetail report;
  report.ID = "r";
  report.Domain = "b.test";
  report.Status = "completed";
  report.Checks = {
      withEvidence(R"({"remedy":"Publish one <record> | merged","references":["RFC 7208 3.2"]})")};
  const std::string md = report_export::ToMarkdown(report);
  EXPECT_NE(md.find("| Two SPF records.<br>**How to fix:** Publish one &lt;record&gt; \\| merged "
                    "(RFC 7208 3.2) |\n"),
            std::string::npos)
      << md;
  const std::string html = report_export::ToHtml(report);
  EXPECT_NE(html.find("Two SPF records.<div class=\"remedy\"><strong>How to fix:</strong> Publish "
                      "one &lt;record&gt; | merged <span class=\"references\">(RFC 7208 "
                      "3.2)</span></div></td>"),
            std::string::npos)
      << html;
}

}  // namespace
