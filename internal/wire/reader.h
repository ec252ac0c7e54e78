#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wire/error.h"
#include "wire/object.h"
#include "wire/record.h"

namespace wire {

// A value nested deeper than this fails the read ("exceeded max depth").
inline constexpr std::size_t kMaxDepth = 10000;

// read payload: `text` must hold exactly one JSON value, with optional white
// space (space, tab, line feed, carriage return) before and after it. Fills
// `target` (a record with a member table, or an Object) by the reading rules.
// Fails with "EOF" (kEndOfInput) for a text without a value, "unexpected EOF"
// (kTruncated) for one cut inside the value, "exceeded max depth ..." (kLimit)
// and otherwise a short description of the fault (kSyntax). On failure the
// target must be discarded. Any thread.
template <class T>
Expected<void> ReadPayload(std::string_view text, T& target);

// read reply, usable on a body that is still arriving: the caller feeds the
// body's chunks as they come and learns the moment the first JSON value is
// complete; bytes after that value are never looked at.
//
//   ReplyReader reader = ReplyReader::For(detail);
//   while (!reader.Feed(chunk)) chunk = next chunk, until the body ends;
//   Expected<void> outcome = reader.Finish();
//
// Finish gives "EOF" (kEndOfInput) when the stream held no value at all,
// "unexpected EOF" (kTruncated) when it ended inside the value, and otherwise
// the reader's description of the fault (kSyntax; kLimit for the depth
// limit). Not thread-safe; one reader per reply.
class ReplyReader {
 public:
  // Decodes the complete text of the first value into the caller's target.
  using Decode = std::function<Expected<void>(std::string_view value)>;

  explicit ReplyReader(Decode decode);

  template <class T>
  static ReplyReader For(T& target) {
    return ReplyReader([&target](std::string_view value) { return ReadPayload(value, target); });
  }

  // Takes the next chunk. Returns true once the first value is complete (or
  // the bytes so far can no longer start a valid value); the caller then stops
  // feeding and calls Finish.
  bool Feed(std::string_view chunk);

  // Ends the read, whether the value completed or the stream ended.
  Expected<void> Finish();

 private:
  Decode decode_;
  std::string buffer_;  // the value's bytes so far, never a byte after it
  // State of the scan that finds the end of the first value.
  std::size_t depth_ = 0;
  bool started_ = false;
  bool inString_ = false;
  bool escape_ = false;
  bool scalar_ = false;     // the top-level value is a number or a word
  std::string_view word_;   // null, true or false when the value starts like one
  std::size_t wordAt_ = 0;  // letters of word_ seen so far
  bool complete_ = false;
  std::optional<Error> failure_;  // a fault the scan itself found
};

}  // namespace wire

#include "wire/reader_impl.h"
