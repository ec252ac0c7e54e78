#pragma once

#include <QString>
#include <span>
#include <string>

#include "client/records.h"
#include "wire/error.h"

namespace clientui {

// The file formats a report is saved in, each rendered by report_export.
enum class ReportFormat { kJson, kMarkdown, kHtml };

struct ReportFormatInfo {
  ReportFormat format;
  const char16_t* filter;  // the file dialog's name filter, "JSON (*.json)"
  const char16_t* suffix;  // without the dot
};

// Every format, in the order the save dialog offers them.
std::span<const ReportFormatInfo> ReportFormats();

// `report` in `format`. Never fails; any thread.
std::string RenderReport(const client::ReportDetail& report, ReportFormat format);

// The name the save dialog suggests: "report-" and the domain, every
// character that is not an ASCII letter, digit, dot, minus or underscore
// replaced by "-" (a domain from the service must not name a directory),
// and the format's suffix.
QString SuggestedReportName(const client::ReportDetail& report, ReportFormat format);

// The format for a path the operator chose: the one its suffix names
// (case-insensitive; "htm" and "markdown" too), else `chosen`, the format
// of the dialog's filter; and the path with that format's suffix added when
// it had none.
struct SaveTarget {
  QString path;
  ReportFormat format;
};
SaveTarget ResolveSaveTarget(const QString& path, ReportFormat chosen);

// Writes `bytes` to `path` through a temporary file in the same directory
// that replaces `path` only once it is complete, so a failure leaves the
// earlier file (or none) as it was. Fails with the system's reason. Any
// thread: it touches no widget.
wire::Expected<void> WriteFileWhole(const QString& path, const std::string& bytes);

}  // namespace clientui
