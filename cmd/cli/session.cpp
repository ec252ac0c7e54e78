#include "session.h"

#include "exit_status.h"
#include "export/json.h"
#include "export/markdown.h"
#include "report_view.h"

namespace cli {

int CallFailed(Session& s, const wire::Error& error, std::string_view prefix) {
  if (s.ctx.done()) return kExitInterrupted;
  std::string message(prefix);
  message.append(error.message);
  s.console.Error(message);
  return kExitService;
}

int ShowReport(Session& s, const client::ReportDetail& report, bool first, std::string_view prefix,
               std::string_view cause) {
  std::string text;
  switch (s.args.format) {
    case Format::kJson:
      text = report_export::ToJsonLine(report) + "\n";
      break;
    case Format::kMarkdown:
      text = (first ? "" : "\n") + report_export::ToMarkdown(report);
      break;
    case Format::kHuman:
      text = (first ? "" : "\n") + RenderReport(report, s.console.colour());
      break;
  }
  s.console.Out(text);
  const int verdict = Verdict(report, s.args.failOn);
  // After Ctrl+C an unfinished report is what was asked for.
  if (verdict == kExitService && !s.ctx.done()) {
    std::string message(prefix);
    message.append("report ").append(report.ID).append(" has not completed (status \"");
    message.append(report.Status).append("\")");
    if (!cause.empty()) message.append(": ").append(cause);
    s.console.Error(message);
  }
  return verdict;
}

}  // namespace cli
