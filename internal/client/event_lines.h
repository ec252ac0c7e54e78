#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace client::detail {

// Splits a body that arrives in chunks into lines: a line ends at a line feed,
// which is removed with one carriage return directly before it; the last line
// may end with the body instead. The buffer never holds more than one line,
// and a line longer than `maxLine` bytes before its line feed is an error.
// Not thread-safe; one per body.
class LineSplitter {
 public:
  enum class Status { kMore, kStopped, kTooLong };

  explicit LineSplitter(std::size_t maxLine) : maxLine_(maxLine) {}

  // Calls onLine(std::string_view) -> bool for every line completed by
  // `chunk`, in order, until it returns false (kStopped). kTooLong once a line
  // exceeds the limit; nothing is fed after kStopped or kTooLong.
  template <class OnLine>
  Status Feed(std::string_view chunk, OnLine&& onLine);

  // The body ended: hands over an unterminated last line, if any.
  template <class OnLine>
  Status Finish(OnLine&& onLine);

 private:
  static std::string_view withoutCR(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  std::size_t maxLine_;
  std::string pending_;  // the start of a line whose line feed has not arrived
};

template <class OnLine>
LineSplitter::Status LineSplitter::Feed(std::string_view chunk, OnLine&& onLine) {
  while (!chunk.empty()) {
    const std::size_t lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      if (pending_.size() + chunk.size() > maxLine_) return Status::kTooLong;
      pending_.append(chunk);
      return Status::kMore;
    }
    if (pending_.size() + lf > maxLine_) return Status::kTooLong;
    bool more;
    if (pending_.empty()) {
      // The common case: the whole line lies in this chunk, no copy.
      more = onLine(withoutCR(chunk.substr(0, lf)));
    } else {
      pending_.append(chunk.substr(0, lf));
      more = onLine(withoutCR(pending_));
      pending_.clear();
    }
    chunk.remove_prefix(lf + 1);
    if (!more) return Status::kStopped;
  }
  return Status::kMore;
}

template <class OnLine>
LineSplitter::Status LineSplitter::Finish(OnLine&& onLine) {
  if (pending_.empty()) return Status::kMore;
  const bool more = onLine(withoutCR(pending_));
  pending_.clear();
  return more ? Status::kMore : Status::kStopped;
}

}  // namespace client::detail
