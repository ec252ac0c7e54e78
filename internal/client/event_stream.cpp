#include <string>
#include <utility>

#include "client/clear_fields.h"
#include "client/client.h"
#include "client/event_lines.h"
#include "client/exchange.h"
#include "protocol/words.h"

namespace client {

namespace {

constexpr std::string_view kDataPrefix = "data: ";

// Turns the lines of the body into events as their line feeds arrive. Holds
// at most one line and one event record, never the body.
class EventSink final : public detail::BodySink {
 public:
  EventSink(const Client::EventCallback& onEvent, const context::Context& ctx,
            const detail::ExchangeRequest& request)
      : onEvent_(onEvent), ctx_(ctx), request_(request), watch_(ctx) {}

  wire::Expected<bool> Take(std::string_view chunk) override {
    return outcome(lines_.Feed(chunk, [this](std::string_view line) { return onLine(line); }));
  }

  // The body ended: its last line may lack a line feed.
  wire::Expected<void> Finish() {
    if (terminal_) return {};
    if (auto last = outcome(lines_.Finish([this](std::string_view line) { return onLine(line); }));
        !last) {
      return std::unexpected(std::move(last.error()));
    }
    return {};
  }

 private:
  // Returns false once a terminal event has been handed over, or the
  // context has ended.
  bool onLine(std::string_view line) {
    // Lines that arrived before the context ended are not handed over after
    // it: once the caller has cancelled, or its deadline has passed, it may
    // already have said so to the operator.
    if (watch_.ended()) {
      ended_ = true;
      return false;
    }
    if (!line.starts_with(kDataPrefix)) return true;
    detail::ClearFields(event_);
    if (!wire::ReadPayload(line.substr(kDataPrefix.size()), event_)) return true;  // dropped
    // Asked again: the context may have ended while the line was read.
    if (watch_.ended()) {
      ended_ = true;
      return false;
    }
    terminal_ = protocol::report_status::IsTerminal(event_.Status);
    onEvent_(event_);
    return !terminal_;
  }

  wire::Expected<bool> outcome(detail::LineSplitter::Status status) const {
    switch (status) {
      case detail::LineSplitter::Status::kMore:
        return false;
      case detail::LineSplitter::Status::kStopped:
        if (ended_) return std::unexpected(detail::ContextEnded(ctx_, request_));
        return true;
      case detail::LineSplitter::Status::kTooLong:
        break;
    }
    return wire::Fail(wire::ErrorKind::kLimit,
                      "event line longer than " + std::to_string(kMaxEventLine) + " bytes");
  }

  const Client::EventCallback& onEvent_;
  const context::Context& ctx_;
  const detail::ExchangeRequest& request_;
  detail::EndWatch watch_;
  detail::LineSplitter lines_{kMaxEventLine};
  // Filled afresh for every line, keeping the capacity of its texts.
  queue::ProgressEvent event_;
  bool terminal_ = false;
  bool ended_ = false;
};

}  // namespace

wire::Expected<void> Client::StreamReportEvents(const context::Context& ctx, std::string_view id,
                                                const EventCallback& onEvent) const {
  std::string url = baseURL_;
  url.append("/api/v1/reports/").append(id).append("/events");
  // Its own exchange: no overall limit and no connection kept afterwards.
  const detail::ExchangeRequest request{
      .verb = "Get",
      .url = std::move(url),
      .token = token_,
      .eventStream = true,
      .readRefusal = options_.readRefusalBody,
  };
  EventSink sink(onEvent, ctx, request);
  if (auto streamed = detail::Exchange(ctx, request, &sink).outcome; !streamed) {
    return streamed;
  }
  return sink.Finish();
}

}  // namespace client
