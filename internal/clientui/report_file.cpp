#include "clientui/report_file.h"

#include <QFileInfo>
#include <QSaveFile>
#include <array>

#include "clientui/text.h"
#include "export/html.h"
#include "export/json.h"
#include "export/markdown.h"

namespace clientui {

namespace {

constexpr std::array<ReportFormatInfo, 3> kFormats{{
    {ReportFormat::kJson, u"JSON (*.json)", u"json"},
    {ReportFormat::kMarkdown, u"Markdown (*.md)", u"md"},
    {ReportFormat::kHtml, u"HTML (*.html)", u"html"},
}};

const ReportFormatInfo& infoOf(ReportFormat format) {
  for (const ReportFormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats.front();
}

bool isSafeNameChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'.' || c == u'-' || c == u'_';
}

}  // namespace

std::span<const ReportFormatInfo> ReportFormats() { return kFormats; }

std::string RenderReport(const client::ReportDetail& report, ReportFormat format) {
  switch (format) {
    case ReportFormat::kMarkdown:
      return report_export::ToMarkdown(report);
    case ReportFormat::kHtml:
      return report_export::ToHtml(report);
    case ReportFormat::kJson:
      break;
  }
  return report_export::ToJson(report);
}

QString SuggestedReportName(const client::ReportDetail& report, ReportFormat format) {
  QString name = QStringLiteral("report-") + toQ(report.Domain);
  for (QChar& c : name)
    if (!isSafeNameChar(c)) c = u'-';
  return name + u'.' + QString::fromUtf16(infoOf(format).suffix);
}

SaveTarget ResolveSaveTarget(const QString& path, ReportFormat chosen) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"htm") return {path, ReportFormat::kHtml};
  if (suffix == u"markdown") return {path, ReportFormat::kMarkdown};
  for (const ReportFormatInfo& info : kFormats)
    if (suffix == QString::fromUtf16(info.suffix)) return {path, info.format};
  if (!suffix.isEmpty()) return {path, chosen};
  return {path + u'.' + QString::fromUtf16(infoOf(chosen).suffix), chosen};
}

wire::Expected<void> WriteFileWhole(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  const auto failed = [&] { return wire::Fail(fromQ(file.errorString())); };
  if (!file.open(QIODevice::WriteOnly)) return failed();
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(bytes.data(), size) != size) {
    file.cancelWriting();
    return failed();
  }
  if (!file.commit()) return failed();
  return {};
}

}  // namespace clientui
