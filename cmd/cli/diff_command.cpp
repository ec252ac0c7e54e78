// diff ID1 ID2 | diff DOMAIN: what changed from one report to another (the
// last two of a domain), by the comparison the desktop shows.
#include <string>

#include "client/domain_reports.h"
#include "exit_status.h"
#include "export/compare.h"
#include "report_view.h"
#include "session.h"
#include "table.h"
#include "terminal_text.h"

namespace cli {

namespace {

Cell statusOrDash(const std::string& status, bool colour) {
  return status.empty() ? Cell{"-"} : StatusCell(status, colour);
}

std::string renderComparison(const report_export::Comparison& c, bool colour) {
  std::string out = Paint(Printable("Changes for " + c.domain), "1", colour);
  out.append("\nFrom report ").append(Printable(c.olderID));
  out.append(" to report ").append(Printable(c.newerID)).append("\n\n");
  if (c.changes.empty()) {
    out.append("Nothing changed.\n");
    return out;
  }
  Table table({"CHANGE", "CHECK", "CATEGORY", "BEFORE", "AFTER", "EXPLANATION"});
  for (const report_export::CheckChange& change : c.changes) {
    std::string explanation = change.kind == report_export::ChangeKind::kGone
                                  ? change.beforeExplanation
                                  : change.afterExplanation;
    if (change.explanationChanged)
      explanation = "was: " + change.beforeExplanation + "; now: " + explanation;
    if (change.evidenceChanged) explanation.append(" (evidence changed)");
    const bool worse = change.kind == report_export::ChangeKind::kWorse;
    table.Add({{std::string(report_export::ChangeWord(change.kind)), worse ? "1;31" : ""},
               {change.id},
               {change.category},
               statusOrDash(change.before, colour),
               statusOrDash(change.after, colour),
               {explanation}});
  }
  out.append(table.Render(colour));
  return out;
}

}  // namespace

int RunDiff(Session& s) {
  std::string olderID, newerID;
  if (s.args.operands.size() == 2) {
    olderID = s.args.operands[0];
    newerID = s.args.operands[1];
  } else {
    const std::string& domain = s.args.operands[0];
    auto found = client::ReportsOfDomain(*s.client, s.ctx, domain, 2);
    if (!found) return CallFailed(s, found.error());
    if (!*found) {
      s.console.Error("the service does not list reports, so the last two of " + domain +
                      " cannot be found; name two report IDs");
      return kExitService;
    }
    if ((*found)->size() < 2) {
      s.console.Error("the service holds " + std::to_string((*found)->size()) + " report" +
                      ((*found)->size() == 1 ? "" : "s") + " of " + domain + ", not two");
      return kExitService;
    }
    newerID = (**found)[0].ID;
    olderID = (**found)[1].ID;
  }
  auto older = s.client->GetReport(s.ctx, olderID);
  if (!older) return CallFailed(s, older.error(), "report " + olderID + ": ");
  auto newer = s.client->GetReport(s.ctx, newerID);
  if (!newer) return CallFailed(s, newer.error(), "report " + newerID + ": ");

  const report_export::Comparison c = report_export::Compare(*older, *newer);
  switch (s.args.format) {
    case Format::kJson:
      s.console.Out(report_export::ComparisonJson(c));
      break;
    case Format::kMarkdown:
      s.console.Out(report_export::ComparisonMarkdown(c));
      break;
    case Format::kHuman:
      s.console.Out(renderComparison(c, s.console.colour()));
      break;
  }
  // A cron job alerts on 1: something got worse.
  return c.anyWorse() ? kExitChecksFailed : kExitOk;
}

}  // namespace cli
