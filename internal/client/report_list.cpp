#include "client/report_list.h"

#include <string>

#include "client/exchange.h"
#include "client/reply_decode.h"

namespace client {

namespace {

// `value` as a URL query value: unreserved characters as they are, every
// other byte as %XX, so an ID cannot add a parameter or end the query.
std::string queryValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                            (b >= '0' && b <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

class ListSink final : public detail::BodySink {
 public:
  explicit ListSink(ReportList& list) : reader_(detail::DecodeInto(list)) {}
  wire::Expected<bool> Take(std::string_view chunk) override { return reader_.Feed(chunk); }
  wire::Expected<void> Finish() { return reader_.Finish(); }

 private:
  wire::ReplyReader reader_;
};

constexpr std::string_view kDecodePrefix = "decode response: ";

}  // namespace

wire::Expected<std::optional<std::vector<ReportDetail>>> ListReports(const Client& client,
                                                                     const context::Context& ctx,
                                                                     int limit,
                                                                     std::string_view before) {
  if (limit < 1 || limit > kMaxReportListLimit) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "limit: expected a number from 1 to " + std::to_string(kMaxReportListLimit));
  }
  std::string url = client.baseURL() + "/api/v1/reports?limit=" + std::to_string(limit);
  if (!before.empty()) url.append("&before=").append(queryValue(before));

  ReportList list;
  ListSink sink(list);
  const detail::ExchangeRequest request{
      .verb = "Get", .url = url, .token = client.token(), .limit = kExchangeLimit};
  detail::ExchangeResult result = detail::Exchange(ctx, request, &sink);
  if (result.status == 404 || result.status == 405) return std::nullopt;
  if (!result.outcome) {
    if (result.duringBody)
      return std::unexpected(wire::Wrap(kDecodePrefix, result.outcome.error()));
    return std::unexpected(std::move(result.outcome.error()));
  }
  if (wire::Expected<void> read = sink.Finish(); !read) {
    return std::unexpected(wire::Wrap(kDecodePrefix, read.error()));
  }
  return std::move(list.Reports);
}

}  // namespace client
