#include "client/client.h"

#include <string>
#include <utility>

#include "client/endpoint.h"
#include "client/exchange.h"
#include "client/multi_pool.h"
#include "client/reply_decode.h"
#include "libcurl/init.h"
#include "text/unicode_space.h"

namespace client {

wire::Expected<ClientHandle> New(std::string_view endpoint, std::string_view token) {
  return New(endpoint, token, Options{});
}

wire::Expected<ClientHandle> New(std::string_view endpoint, std::string_view token,
                                 const Options& options) {
  libcurl::Init();
  std::optional<std::string> base = detail::NormalizeEndpoint(text::TrimUnicodeSpace(endpoint));
  if (!base) return wire::Fail(wire::ErrorKind::kInvalidInput, std::string(kInvalidEndpoint));
  return std::make_shared<const Client>(std::move(*base), std::string(token), options);
}

Client::Client(std::string baseURL, std::string token, Options options)
    : baseURL_(std::move(baseURL)),
      token_(std::move(token)),
      options_(options),
      pool_(std::make_shared<detail::MultiPool>()) {}

namespace {

// Feeds a successful reply's body to the reader until its first value is
// whole; that value must end within the first `limit` bytes.
class ReplySink final : public detail::BodySink {
 public:
  ReplySink(const wire::ReplyReader::Decode& decode, wire::ReadLimits limits, std::size_t limit)
      : reader_(decode, std::move(limits)), room_(limit), limit_(limit) {}

  wire::Expected<bool> Take(std::string_view chunk) override {
    if (chunk.size() <= room_) {
      room_ -= chunk.size();
      return reader_.Feed(chunk);
    }
    if (reader_.Feed(chunk.substr(0, room_))) return true;
    return wire::Fail(wire::ErrorKind::kLimit,
                      "reply body longer than " + std::to_string(limit_) + " bytes");
  }

  wire::Expected<void> Finish() { return reader_.Finish(); }

 private:
  wire::ReplyReader reader_;
  std::size_t room_;  // bytes the value may still take
  std::size_t limit_;
};

constexpr std::string_view kDecodePrefix = "decode response: ";

}  // namespace

wire::ReadLimits Client::readLimits(const detail::EndWatch& watch, const context::Context& ctx,
                                    const detail::ExchangeRequest& request) const {
  wire::ReadLimits limits;
  limits.maxListRecords = options_.maxListRecords;
  limits.maxDecodedBytes = options_.maxDecodedBytes;
  // The whole reply is decoded once it is there, after the exchange; the
  // context is asked again while that runs.
  limits.interrupt = [&watch, &ctx, &request]() -> wire::Expected<void> {
    if (watch.ended()) return std::unexpected(detail::ContextEnded(ctx, request));
    return {};
  };
  return limits;
}

wire::Expected<void> Client::exchange(const context::Context& ctx,
                                      const detail::ExchangeRequest& request,
                                      const wire::ReplyReader::Decode* target, long* status) const {
  if (target == nullptr) {
    detail::ExchangeResult result = detail::Exchange(ctx, request, nullptr);
    if (status != nullptr) *status = result.status;
    return result.outcome;
  }
  const detail::EndWatch watch(ctx);
  ReplySink sink(*target, readLimits(watch, ctx, request), options_.maxReplyBody);
  detail::ExchangeResult result = detail::Exchange(ctx, request, &sink);
  if (status != nullptr) *status = result.status;
  // Decoding is the end of reading the reply: a context that ended while it
  // ran fails the call as it would in the middle of the body, even when the
  // last of the decoding went well.
  const auto decoded = [&](wire::Expected<void> read) -> wire::Expected<void> {
    if (read && watch.ended()) return std::unexpected(detail::ContextEnded(ctx, request));
    return read;
  };
  const auto contextEnded = [](const wire::Error& e) {
    return e.kind == wire::ErrorKind::kCancelled || e.kind == wire::ErrorKind::kDeadline;
  };
  if (result.cut) {
    // A body the peer cut short reads as far as it came: the reader names
    // what is missing ("unexpected EOF" inside the value).
    wire::Expected<void> read = decoded(sink.Finish());
    if (read) return {};  // the value was whole; the rest is never read anyway
    wire::Error error = wire::Wrap(kDecodePrefix, read.error());
    if (!contextEnded(error)) error.kind = wire::ErrorKind::kTruncated;
    return std::unexpected(std::move(error));
  }
  if (!result.outcome) {
    if (result.duringBody) {
      return std::unexpected(wire::Wrap(kDecodePrefix, result.outcome.error()));
    }
    return result.outcome;
  }
  if (wire::Expected<void> read = decoded(sink.Finish()); !read) {
    return std::unexpected(wire::Wrap(kDecodePrefix, read.error()));
  }
  return {};
}

wire::Expected<void> Client::get(const context::Context& ctx, std::string_view path,
                                 const wire::ReplyReader::Decode& target) const {
  const detail::ExchangeRequest request{
      .verb = "Get",
      .url = baseURL_ + std::string(path),
      .token = token_,
      .limit = options_.exchangeLimit,
      .pool = pool_.get(),
      .readRefusal = options_.readRefusalBody,
  };
  return exchange(ctx, request, &target);
}

wire::Expected<void> Client::post(const context::Context& ctx, std::string_view path,
                                  const wire::TextMap& body,
                                  const wire::ReplyReader::Decode* target) const {
  wire::Expected<std::string> json = wire::WriteBody(body);
  if (!json) return std::unexpected(std::move(json.error()));
  return postJson(ctx, path, *json, target);
}

wire::Expected<void> Client::postJson(const context::Context& ctx, std::string_view path,
                                      const std::string& json,
                                      const wire::ReplyReader::Decode* target) const {
  const detail::ExchangeRequest request{
      .verb = "Post",
      .url = baseURL_ + std::string(path),
      .token = token_,
      .body = &json,
      .limit = options_.exchangeLimit,
      .pool = pool_.get(),
      .readRefusal = options_.readRefusalBody,
  };
  return exchange(ctx, request, target);
}

wire::Expected<Catalog> Client::LoadCatalog(const context::Context& ctx) const {
  Catalog catalog;
  if (auto health = get(ctx, "/api/v1/health", detail::DecodeInto(catalog.health)); !health) {
    return std::unexpected(wire::Wrap("health request: ", health.error()));
  }
  toolResponse tools;
  if (auto list = get(ctx, "/api/v1/tools", detail::DecodeInto(tools)); !list) {
    return std::unexpected(wire::Wrap("catalog request: ", list.error()));
  }
  catalog.tools = std::move(tools.Tools);
  return catalog;
}

wire::Expected<wire::Object> Client::RunTool(const context::Context& ctx, std::string_view toolID,
                                             const wire::TextMap& input) const {
  wire::Object reply;
  const wire::ReplyReader::Decode decode = detail::DecodeInto(reply);
  std::string path = "/api/v1/tools/";
  path.append(toolID).append("/run");
  if (auto sent = post(ctx, path, input, &decode); !sent) return std::unexpected(sent.error());
  return reply;
}

wire::Expected<wire::Object> Client::RunToolWithConsent(const context::Context& ctx,
                                                        std::string_view toolID,
                                                        const wire::TextMap& input) const {
  wire::Map body;
  for (const auto& [key, value] : input) body[key] = wire::Value::Text(value);
  body["consent"] = wire::Value::Bool(true);
  wire::Object reply;
  const wire::ReplyReader::Decode decode = detail::DecodeInto(reply);
  std::string path = "/api/v1/tools/";
  path.append(toolID).append("/run");
  const std::string json = wire::WriteObject(wire::Object::Of(std::move(body)));
  if (auto sent = postJson(ctx, path, json, &decode); !sent) {
    return std::unexpected(sent.error());
  }
  return reply;
}

}  // namespace client
