#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "wire/error.h"
#include "wire/object.h"
#include "wire/record.h"

namespace wire {

// A value nested deeper than this fails the read ("exceeded max depth").
inline constexpr std::size_t kMaxDepth = 10000;

// How often a read asks ReadLimits::interrupt: after this much input, and
// after this many values made, whichever comes first.
inline constexpr std::size_t kInterruptBytes = 64 * 1024;
inline constexpr std::size_t kInterruptValues = 1024;

// A list of records that reaches this many elements is counted to its end,
// so that it is refused at once when too long and otherwise grows no more:
// moving a long list to a larger block is one long step that nothing
// interrupts.
inline constexpr std::size_t kCountAheadFrom = 4096;

// Bounds of one read of text that a peer sent: what the values made from it
// may cost, and a question asked while it runs. The defaults bound nothing.
struct ReadLimits {
  static constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

  // Elements one list may hold; one more fails the read with "more than %d
  // records in a list" (kLimit).
  std::size_t maxListRecords = kUnbounded;
  // A tighter bound for a list that is a member of the outermost record
  // (the reports of a report list).
  std::size_t maxOuterListRecords = kUnbounded;
  // Memory the values made may take, counted as they are made: each list
  // element and free-form value by its size, the bytes of every text and raw
  // value beyond the short ones kept in place. Past it the read fails with
  // "decoded records larger than %d bytes" (kLimit).
  std::size_t maxDecodedBytes = kUnbounded;
  // Asked every kInterruptBytes of input and kInterruptValues values while
  // the text is read: an error it gives ends the read with that error,
  // unchanged (a caller's context that has ended, for instance).
  std::function<Expected<void>()> interrupt;
};

// read payload: `text` must hold exactly one JSON value, with optional white
// space (space, tab, line feed, carriage return) before and after it. Fills
// `target` (a record with a member table, or an Object) by the reading rules.
// Fails with "EOF" (kEndOfInput) for a text without a value, "unexpected EOF"
// (kTruncated) for one cut inside the value, "exceeded max depth ..." (kLimit)
// and otherwise a short description of the fault (kSyntax). On failure the
// target must be discarded. Any thread.
template <class T>
Expected<void> ReadPayload(std::string_view text, T& target);
// The same within `limits`.
template <class T>
Expected<void> ReadPayload(std::string_view text, T& target, const ReadLimits& limits);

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
// limit and the limits given), or the interrupt's error. Not thread-safe;
// one reader per reply.
class ReplyReader {
 public:
  // Decodes the complete text of the first value into the caller's target,
  // within the reader's limits.
  using Decode = std::function<Expected<void>(std::string_view value, const ReadLimits& limits)>;

  explicit ReplyReader(Decode decode, ReadLimits limits = {});

  template <class T>
  static ReplyReader For(T& target, ReadLimits limits = {}) {
    return ReplyReader([&target](std::string_view value,
                                 const ReadLimits& l) { return ReadPayload(value, target, l); },
                       std::move(limits));
  }

  // Takes the next chunk. Returns true once the first value is complete (or
  // the bytes so far can no longer start a valid value); the caller then stops
  // feeding and calls Finish.
  bool Feed(std::string_view chunk);

  // Ends the read, whether the value completed or the stream ended.
  Expected<void> Finish();

 private:
  // The steps of the scan for the end of the value, one per state: before
  // it (false on a byte no value starts with), in a number or word, and in
  // a string or container. Each returns where the scan goes on and sets
  // `valueEnd` just past the value's last byte.
  bool begin(char c, std::size_t offset);
  const char* scalarStep(const char* p, const char*& valueEnd);
  const char* nestedStep(const char* p, const char* end, const char*& valueEnd);

  Decode decode_;
  ReadLimits limits_;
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
