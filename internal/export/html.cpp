#include "export/html.h"

#include <string_view>

#include "export/badge.h"
#include "export/remedy.h"
#include "export/summary.h"
#include "export/text_walk.h"
#include "wire/display.h"

namespace report_export {

namespace {

// Text for element content and quoted attribute values. Line feeds and tabs
// stay (the explanation cells keep them visible); a carriage return and
// every other control, which HTML does not allow, become U+FFFD.
std::string escaped(std::string_view text) {
  return Escape(text, [](const Char& c) -> const char* {
    switch (c.code) {
      case '&':
        return "&amp;";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      case '"':
        return "&quot;";
      case '\'':
        return "&#39;";
      case '\n':
      case '\t':
        return nullptr;
      default:
        return IsControl(c.code) ? "\uFFFD" : nullptr;
    }
  });
}

constexpr std::string_view kStyle = R"(
body { font-family: system-ui, sans-serif; margin: 2em; color: #1b1b1b; }
h1 { font-size: 1.5em; margin-bottom: 0.3em; }
h2 { font-size: 1.2em; margin-top: 1.6em; }
h3 { font-size: 1em; margin: 1.2em 0 0.3em; }
.summary { font-weight: bold; }
dl.meta { display: grid; grid-template-columns: max-content auto; gap: 0.2em 1em; }
dl.meta dt { color: #555; }
dl.meta dd { margin: 0; font-family: ui-monospace, monospace; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 1px solid #ccc; padding: 0.3em 0.5em; text-align: left; vertical-align: top; }
th { background: #f0f0f0; }
td.explanation { white-space: pre-wrap; }
div.remedy { margin-top: 0.4em; }
span.references { color: #555; }
td.duration { text-align: right; white-space: nowrap; }
.badge { display: inline-block; padding: 0.1em 0.5em; border-radius: 0.8em; font-weight: bold;
  white-space: nowrap; }
.badge.pass { background: #d7f5dd; color: #0f5c23; }
.badge.fail { background: #fbd9d9; color: #8a1111; }
.badge.warn { background: #fdf0c7; color: #7a5200; }
.badge.info { background: #d9e8fb; color: #11408a; }
.badge.skip { background: #e6e6e6; color: #444; }
pre { background: #f6f6f6; border: 1px solid #ddd; padding: 0.6em; overflow-x: auto;
  white-space: pre-wrap; word-break: break-all; }
.vantage { color: #555; margin: 0; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
@media print { body { margin: 0; } section.check { break-inside: avoid; } }
)";

void badge(std::string& out, std::string_view status) {
  const Badge b = StatusBadge(status);
  out.append("<span class=\"badge ").append(b.key).append("\">").append(b.Text()).append("</span>");
}

void meta(std::string& out, std::string_view name, std::string_view value) {
  out.append("<dt>").append(name).append("</dt><dd>").append(escaped(value)).append("</dd>\n");
}

void checksTable(std::string& out, const std::vector<engine::types::Result>& checks) {
  out.append("<h2>Checks</h2>\n");
  if (checks.empty()) {
    out.append("<p>No checks.</p>\n");
    return;
  }
  out.append(
      "<table class=\"checks\">\n<thead><tr><th>Status</th><th>Category</th><th>ID</th>"
      "<th>Duration</th><th>Explanation</th></tr></thead>\n<tbody>\n");
  for (const auto& check : checks) {
    out.append("<tr><td>");
    badge(out, check.Status);
    out.append("</td><td>").append(escaped(check.Category));
    out.append("</td><td>").append(escaped(check.ID));
    out.append("</td><td class=\"duration\">").append(DurationText(check.DurationMs));
    out.append("</td><td class=\"explanation\">").append(escaped(check.Explanation));
    if (const auto fix = RemedyOf(check)) {
      out.append("<div class=\"remedy\"><strong>How to fix:</strong> ").append(escaped(fix->text));
      if (!fix->references.empty()) {
        out.append(" <span class=\"references\">(").append(escaped(fix->ReferencesText()));
        out.append(")</span>");
      }
      out.append("</div>");
    }
    out.append("</td></tr>\n");
  }
  out.append("</tbody>\n</table>\n");
}

void evidence(std::string& out, const engine::types::Result& check) {
  out.append("<section class=\"check\">\n<h3>");
  badge(out, check.Status);
  out.append(" [").append(escaped(check.Category)).append("] ").append(escaped(check.ID));
  out.append(" (").append(DurationText(check.DurationMs)).append(")</h3>\n");
  if (!check.Vantage.empty()) {
    out.append("<p class=\"vantage\">Vantage: ").append(escaped(check.Vantage)).append("</p>\n");
  }
  // The form fails only for evidence that did not come from a read; it is then shown empty.
  const auto shown = wire::Display(check.Evidence);
  out.append("<pre>").append(shown ? escaped(*shown) : std::string()).append("</pre>\n");
  out.append("</section>\n");
}

}  // namespace

std::string ToHtml(const client::ReportDetail& report) {
  const std::string domain = escaped(report.Domain);
  std::string out;
  out.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  out.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out.append("<title>Velmora report: ").append(domain).append("</title>\n");
  out.append("<style>").append(kStyle).append("</style>\n</head>\n<body>\n");
  out.append("<h1>Velmora report: ").append(domain).append("</h1>\n");
  out.append("<p class=\"summary\">").append(escaped(SummaryLine(report))).append("</p>\n");
  out.append("<dl class=\"meta\">\n");
  meta(out, "Report ID", report.ID);
  meta(out, "Profile", report.Profile);
  meta(out, "Status", report.Status);
  if (!report.CreatedAt.IsZero()) meta(out, "Created", report.CreatedAt.Format());
  if (report.CompletedAt) meta(out, "Completed", report.CompletedAt->Format());
  out.append("</dl>\n");
  checksTable(out, report.Checks);
  if (!report.Checks.empty()) {
    out.append("<h2>Evidence</h2>\n");
    for (const auto& check : report.Checks) evidence(out, check);
  }
  out.append("</body>\n</html>\n");
  return out;
}

}  // namespace report_export
