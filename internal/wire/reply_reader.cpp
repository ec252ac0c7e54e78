#include <utility>

#include "wire/reader.h"
#include "wire/scan.h"

// The reply reader: finds the end of the first value in a body that
// arrives in chunks, then decodes that value whole.
namespace wire {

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
  if (escape_) {  // the escaped byte opens this chunk
    escape_ = false;
    ++p;
  }
  while (p != end) {
    if (inString) {
      // Run to the next quote or backslash; a control character on the way
      // is left for the decoder to name.
      p = detail::stringRun<false>(p, end);
      if (p == end) break;
      if (*p == '\\') {
        if (end - p < 2) {
          escape_ = true;
          p = end;
          break;
        }
        p += 2;
      } else if (*p++ == '"') {
        inString = false;
        if (depth == 0) {
          valueEnd = p;
          break;
        }
      }
      continue;
    }
    // Between strings: only brackets and quotes matter.
    const char b = *p++;
    if (b == '"') {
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
  depth_ = depth;
  inString_ = inString;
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
