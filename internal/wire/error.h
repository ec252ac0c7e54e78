#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace wire {

// What went wrong, for the code that must decide on it. Decisions are made on
// the kind, never on the text of the message.
enum class ErrorKind {
  kOther,         // none of the kinds below
  kEndOfInput,    // the input held no value at all ("EOF")
  kTruncated,     // the input ended inside a value ("unexpected EOF")
  kSyntax,        // not well-formed, or not of the form the target takes
  kLimit,         // a limit was passed (nesting depth, line or body length)
  kInvalidInput,  // a caller's input was refused before anything was sent
  kTransport,     // the connection could not be made or broke off
  kStatus,        // the peer answered with a status that counts as failure
  kCancelled,     // the call's context was cancelled
  kDeadline,      // a deadline or time limit was reached
  kRefused,       // refused by policy (an address the egress filter refuses)
  kNoAnswer,      // a server that was asked did not answer
};

// A failure travels as a value carrying the message the operator will read
// and its kind. Messages compose as a fixed prefix followed by the inner
// message; the kind stays that of the inner error.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::kOther;
};

template <class T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

inline std::unexpected<Error> Fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{std::move(message), kind});
}

// Returns an error whose message is prefix + inner.message ("health request: " + "EOF"),
// of the inner error's kind.
inline Error Wrap(std::string_view prefix, const Error& inner) {
  std::string m;
  m.reserve(prefix.size() + inner.message.size());
  m.append(prefix).append(inner.message);
  return Error{std::move(m), inner.kind};
}

}  // namespace wire
