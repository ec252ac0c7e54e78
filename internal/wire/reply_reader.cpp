#include <bit>
#include <cstdint>
#include <utility>

#include "wire/reader.h"
#include "wire/scan.h"

// The reply reader: finds the end of the first value in a body that
// arrives in chunks, then decodes that value whole.
namespace wire {
namespace {

// Passes the 64 bytes at `p` in one step when the value cannot end in them
// nor nest too deep: `depth` and `inString` then hold the state after them.
// False, with nothing changed, when the bytes must be read one by one.
bool passBlock(const char* p, std::size_t& depth, bool& inString) {
  const detail::BlockMasks m = detail::classifyBlock(p);
  // Backslashes are rare: each one escapes the byte after it, and cannot
  // itself be escaped when it is one.
  std::uint64_t escapes = 0;
  std::uint64_t escaped = 0;
  for (std::uint64_t b = m.backslash; b != 0;) {
    const int at = std::countr_zero(b);
    if (at == 63) return false;  // it escapes the next block's first byte
    escapes |= std::uint64_t{1} << at;
    escaped |= std::uint64_t{2} << at;
    b &= ~(std::uint64_t{3} << at);
  }
  // Bit i: byte i is inside a string (an opening quote counts, the closing
  // one does not).
  std::uint64_t inside = detail::prefixXor(m.quote & ~escaped);
  if (inString) inside = ~inside;
  // A backslash escapes only inside a string; elsewhere the text is no JSON
  // and is read byte by byte, as the decode will name it.
  if ((escapes & ~inside) != 0) return false;
  const auto opens = static_cast<std::size_t>(std::popcount(m.open & ~inside));
  const auto closes = static_cast<std::size_t>(std::popcount(m.close & ~inside));
  if (closes >= depth || depth + opens > kMaxDepth) return false;
  depth = depth + opens - closes;
  inString = (inside >> 63) != 0;
  return true;
}

}  // namespace

ReplyReader::ReplyReader(Decode decode, ReadLimits limits)
    : decode_(std::move(decode)), limits_(std::move(limits)) {}

bool ReplyReader::Feed(std::string_view chunk) {
  if (complete_ || failure_) return true;
  const char* p = chunk.data();
  const char* end = p + chunk.size();
  const char* valueEnd = nullptr;
  while (p != end && valueEnd == nullptr) {
    if (!started_) {
      if (!begin(*p, buffer_.size() + static_cast<std::size_t>(p - chunk.data()))) return true;
      ++p;
    } else if (scalar_) {
      p = scalarStep(p, valueEnd);
    } else {
      p = nestedStep(p, end, valueEnd);
      if (failure_) return true;
    }
  }
  const char* keep = valueEnd != nullptr ? valueEnd : end;
  buffer_.append(chunk.data(), static_cast<std::size_t>(keep - chunk.data()));
  complete_ = valueEnd != nullptr;
  return complete_;
}

bool ReplyReader::begin(char c, std::size_t offset) {
  if (detail::isWhiteSpace(c)) return true;
  started_ = true;
  if (c == '{' || c == '[') {
    depth_ = 1;
  } else if (c == '"') {
    inString_ = true;
  } else if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
    scalar_ = true;
    word_ = c == 'n' ? "null" : c == 't' ? "true" : c == 'f' ? "false" : "";
    wordAt_ = 1;
  } else {
    failure_ = Error{detail::invalidCharacter(c, offset, "the beginning of a JSON value"),
                     ErrorKind::kSyntax};
    return false;
  }
  return true;
}

const char* ReplyReader::scalarStep(const char* p, const char*& valueEnd) {
  const char c = *p;
  if (!word_.empty()) {
    // A word ends with its last letter: "nullx" holds the value null and
    // then bytes that are not looked at. A misspelling keeps its wrong
    // byte, so that decoding names it.
    ++p;
    if (c != word_[wordAt_] || ++wordAt_ == word_.size()) valueEnd = p;
    return p;
  }
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
      c == '-' || c == '.') {
    return p + 1;
  }
  valueEnd = p;  // the delimiter is not part of the value
  return p;
}

const char* ReplyReader::nestedStep(const char* p, const char* end, const char*& valueEnd) {
  // The state stays in registers until the chunk or the value ends.
  std::size_t depth = depth_;
  bool inString = inString_;
  bool escape = escape_;  // the next byte is escaped
  while (p != end && valueEnd == nullptr && !failure_) {
    if (!escape && depth != 0 && end - p >= 64 && passBlock(p, depth, inString)) {
      p += 64;
      continue;
    }
    // Byte by byte up to the end of this block.
    const char* stop = end - p > 64 ? p + 64 : end;
    while (p != stop) {
      if (escape) {
        escape = false;
        ++p;
      } else if (inString) {
        // Run to the next quote or backslash; a control character on the
        // way is left for the decoder to name.
        p = detail::stringRun<false>(p, stop);
        if (p == stop) break;
        if (*p == '\\') {
          escape = true;
          ++p;
        } else if (*p++ == '"') {
          inString = false;
          if (depth == 0) {
            valueEnd = p;
            break;
          }
        }
      } else if (const char b = *p++; b == '"') {
        inString = true;
      } else if (b == '{' || b == '[') {
        if (++depth > kMaxDepth) {
          failure_ = detail::depthExceeded();
          break;
        }
      } else if ((b == '}' || b == ']') && --depth == 0) {
        valueEnd = p;
        break;
      }
    }
  }
  depth_ = depth;
  inString_ = inString;
  escape_ = escape;
  return p;
}

Expected<void> ReplyReader::Finish() {
  if (failure_) return std::unexpected(*failure_);
  if (!started_) return std::unexpected(detail::endOfInput());
  if (complete_ || scalar_) return decode_(buffer_, limits_);
  // The stream ended inside the value: report a fault seen before the end if
  // there is one, else the cut.
  if (auto syntax = detail::CheckSyntax(buffer_, &limits_);
      !syntax && syntax.error().kind != ErrorKind::kEndOfInput) {
    return syntax;
  }
  return std::unexpected(detail::truncated());
}

}  // namespace wire
