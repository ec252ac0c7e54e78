#include <stop_token>
#include <string>
#include <utility>

#include "client/client.h"
#include "client/event_lines.h"
#include "client/exchange.h"

namespace client {

namespace {

constexpr std::string_view kDataPrefix = "data: ";

bool isTerminal(std::string_view status) {
  return status == "completed" || status == "failed" || status == "cancelled";
}

// Turns the lines of the body into events as their line feeds arrive. Holds
// at most one line, never the body.
class EventSink final : public detail::BodySink {
 public:
  EventSink(const Client::EventCallback& onEvent, std::stop_token stop)
      : onEvent_(onEvent), stop_(std::move(stop)) {}

  // True when the context ended while lines were still being handed over.
  bool stopped() const { return stopped_; }

  wire::Expected<bool> Take(std::string_view chunk) override {
    return outcome(lines_.Feed(chunk, [this](std::string_view line) { return onLine(line); }));
  }

  // The body ended: its last line may lack a line feed.
  wire::Expected<void> Finish() {
    if (terminal_ || stopped_) return {};
    if (auto last = outcome(lines_.Finish([this](std::string_view line) { return onLine(line); }));
        !last) {
      return std::unexpected(std::move(last.error()));
    }
    return {};
  }

 private:
  // Returns false once a terminal event has been handed over.
  bool onLine(std::string_view line) {
    // Lines that arrived together with a cancellation are not handed over:
    // once the caller has cancelled, no further event reaches it.
    if (stop_.stop_requested()) {
      stopped_ = true;
      return false;
    }
    if (!line.starts_with(kDataPrefix)) return true;
    queue::ProgressEvent event;
    if (!wire::ReadPayload(line.substr(kDataPrefix.size()), event)) return true;  // dropped
    terminal_ = isTerminal(event.Status);
    onEvent_(std::move(event));
    return !terminal_;
  }

  wire::Expected<bool> outcome(detail::LineSplitter::Status status) const {
    switch (status) {
      case detail::LineSplitter::Status::More:
        return false;
      case detail::LineSplitter::Status::Stopped:
        return true;
      case detail::LineSplitter::Status::TooLong:
        break;
    }
    return wire::Fail("event line longer than " + std::to_string(kMaxEventLine) + " bytes");
  }

  const Client::EventCallback& onEvent_;
  std::stop_token stop_;
  detail::LineSplitter lines_{kMaxEventLine};
  bool terminal_ = false;
  bool stopped_ = false;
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
  };
  EventSink sink(onEvent, ctx.token());
  if (auto streamed = detail::Exchange(ctx, request, &sink).outcome; !streamed) {
    return streamed;
  }
  if (sink.stopped()) {
    return wire::Fail("Get \"" + request.url +
                      "\": " + std::string(ctx.err().value_or(context::kCanceled)));
  }
  return sink.Finish();
}

}  // namespace client
