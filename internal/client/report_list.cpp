#include "client/report_list.h"

#include <string>

#include "client/client.h"
#include "client/exchange.h"
#include "client/reply_decode.h"
#include "text/ascii_class.h"
#include "text/hex.h"

namespace client {

namespace {

// `value` as a URL query value: unreserved characters as they are, every
// other byte as %XX, so an ID cannot add a parameter or end the query.
std::string queryValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = text::IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(text::UpperHexDigit(b >> 4));
      out.push_back(text::UpperHexDigit(b & 0x0F));
    }
  }
  return out;
}

}  // namespace

wire::Expected<std::optional<std::vector<ReportDetail>>> Client::ListReports(
    const context::Context& ctx, int limit, std::string_view before) const {
  if (limit < 1 || limit > kMaxReportListLimit) {
    return wire::Fail(wire::ErrorKind::kInvalidInput,
                      "limit: expected a number from 1 to " + std::to_string(kMaxReportListLimit));
  }
  std::string path = "/api/v1/reports?limit=" + std::to_string(limit);
  if (!before.empty()) path.append("&before=").append(queryValue(before));

  ReportList list;
  // A longer list than asked for is a faulty reply, refused as it is read.
  const wire::ReplyReader::Decode decode =
      detail::DecodeInto(list, static_cast<std::size_t>(limit));
  const detail::ExchangeRequest request{
      .verb = "Get",
      .url = baseURL_ + path,
      .token = token_,
      .limit = options_.exchangeLimit,
      .pool = pool_.get(),
      .readRefusal = options_.readRefusalBody,
  };
  long status = 0;
  wire::Expected<void> got = exchange(ctx, request, &decode, &status);
  if (status == 404 || status == 405) return std::nullopt;
  if (!got) return std::unexpected(std::move(got.error()));
  return std::move(list.Reports);
}

}  // namespace client
