#include "export/markdown.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "export/badge.h"
#include "export/remedy.h"
#include "export/summary.h"
#include "export/text_walk.h"
#include "wire/display.h"

namespace report_export {

namespace {

// Inline text: a backslash before every character that could start markup
// inside a line, HTML's three special characters as entities, line breaks
// as <br> (the only HTML the export writes), other controls as U+FFFD.
std::string inlineText(std::string_view text) {
  bool afterCR = false;
  return Escape(text, [&afterCR](const Char& c) -> const char* {
    const bool lf = c.code == '\n';
    const bool skipLF = lf && afterCR;  // CR LF is one break
    afterCR = c.code == '\r';
    switch (c.code) {
      case '\\':
        return "\\\\";
      case '`':
        return "\\`";
      case '*':
        return "\\*";
      case '_':
        return "\\_";
      case '[':
        return "\\[";
      case ']':
        return "\\]";
      case '!':
        return "\\!";
      case '~':
        return "\\~";
      case '#':
        return "\\#";
      case '|':
        return "\\|";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      case '&':
        return "&amp;";
      case '\t':
        return " ";
      case '\r':
        return "<br>";
      case '\n':
        return skipLF ? "" : "<br>";
      default:
        return IsControl(c.code) ? "\uFFFD" : nullptr;
    }
  });
}

// Evidence in its display form: its line feeds lay it out; every other
// control (DEL and C1 inside strings, which JSON allows raw) becomes U+FFFD.
std::string blockText(std::string_view text) {
  return Escape(text, [](const Char& c) -> const char* {
    return c.code != '\n' && IsControl(c.code) ? "\uFFFD" : nullptr;
  });
}

// A fence longer than every run of backticks in `body`, so nothing in it can close the block.
std::string fenceFor(std::string_view body) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : body) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

void metaLine(std::string& out, std::string_view name, std::string_view value) {
  out.append("- ").append(name).append(": ").append(inlineText(value)).append("\n");
}

void checksTable(std::string& out, const std::vector<engine::types::Result>& checks) {
  out.append("## Checks\n\n");
  if (checks.empty()) {
    out.append("No checks.\n");
    return;
  }
  out.append("| Status | Category | ID | Duration | Explanation |\n");
  out.append("| --- | --- | --- | --- | --- |\n");
  for (const auto& check : checks) {
    out.append("| ").append(StatusBadge(check.Status).Text());
    out.append(" | ").append(inlineText(check.Category));
    out.append(" | ").append(inlineText(check.ID));
    out.append(" | ").append(DurationText(check.DurationMs));
    out.append(" | ").append(inlineText(check.Explanation));
    if (const auto fix = RemedyOf(check)) {
      out.append("<br>**How to fix:** ").append(inlineText(fix->text));
      if (!fix->references.empty())
        out.append(" (").append(inlineText(fix->ReferencesText())).append(")");
    }
    out.append(" |\n");
  }
}

void evidence(std::string& out, const engine::types::Result& check) {
  out.append("\n### ").append(inlineText(CheckTitle(check))).append("\n\n");
  if (!check.Vantage.empty())
    out.append("Vantage: ").append(inlineText(check.Vantage)).append("\n\n");
  // The form fails only for evidence that did not come from a read; it is then shown empty.
  const auto shown = wire::Display(check.Evidence);
  const std::string body = shown ? blockText(*shown) : std::string();
  const std::string fence = fenceFor(body);
  out.append(fence).append("json\n").append(body).append("\n").append(fence).append("\n");
}

}  // namespace

std::string ToMarkdown(const client::ReportDetail& report) {
  std::string out;
  out.append("# Velmora report: ").append(inlineText(report.Domain)).append("\n\n");
  out.append(inlineText(SummaryLine(report))).append("\n\n");
  metaLine(out, "Report ID", report.ID);
  metaLine(out, "Profile", report.Profile);
  metaLine(out, "Status", report.Status);
  if (!report.CreatedAt.IsZero()) metaLine(out, "Created", report.CreatedAt.Format());
  if (report.CompletedAt) metaLine(out, "Completed", report.CompletedAt->Format());
  out.append("\n");
  checksTable(out, report.Checks);
  if (!report.Checks.empty()) {
    out.append("\n## Evidence\n");
    for (const auto& check : report.Checks) evidence(out, check);
  }
  return out;
}

std::string MarkdownInline(std::string_view text) { return inlineText(text); }

}  // namespace report_export
