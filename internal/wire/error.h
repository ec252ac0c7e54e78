#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace wire {

// A failure travels as a value carrying the message the operator will read.
// Messages compose as a fixed prefix followed by the inner message.
struct Error {
  std::string message;
};

template <class T>
using Expected = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

// Returns an error whose message is prefix + inner.message ("health request: " + "EOF").
inline Error Wrap(std::string_view prefix, const Error& inner) {
  std::string m;
  m.reserve(prefix.size() + inner.message.size());
  m.append(prefix).append(inner.message);
  return Error{std::move(m)};
}

}  // namespace wire
