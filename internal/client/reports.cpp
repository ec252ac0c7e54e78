#include "client/client.h"
#include "client/reply_decode.h"

namespace client {

wire::Expected<ReportDetail> Client::CreateReport(const context::Context& ctx,
                                                  std::string_view domain,
                                                  std::string_view profile) const {
  const wire::TextMap body{{"domain", std::string(domain)}, {"profile", std::string(profile)}};
  ReportDetail report;
  const wire::ReplyReader::Decode decode = detail::DecodeInto(report);
  if (auto sent = post(ctx, "/api/v1/reports", body, &decode); !sent) {
    return std::unexpected(sent.error());
  }
  return report;
}

wire::Expected<ReportDetail> Client::GetReport(const context::Context& ctx,
                                               std::string_view id) const {
  ReportDetail report;
  std::string path = "/api/v1/reports/";
  path.append(id);
  if (auto got = get(ctx, path, detail::DecodeInto(report)); !got) {
    return std::unexpected(got.error());
  }
  return report;
}

wire::Expected<void> Client::CancelReport(const context::Context& ctx, std::string_view id) const {
  wire::Object reply;  // read for its validity only, then dropped
  const wire::ReplyReader::Decode decode = detail::DecodeInto(reply);
  std::string path = "/api/v1/reports/";
  path.append(id).append("/cancel");
  return post(ctx, path, wire::TextMap{}, &decode);
}

}  // namespace client
