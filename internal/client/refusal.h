#pragma once

// The sentence a service puts in the body of a request it refuses:
// {"error":"the port must be 1 to 65535"}. Read only when a caller asks for
// it (Options::readRefusalBody); the desktop never does.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "wire/record.h"

namespace client {

// Most bytes of a refused reply's body that are read for its sentence.
inline constexpr std::size_t kMaxRefusalBody = 4096;

struct Refusal {
  std::string Error;
};

// The "error" text of `body` when it is a JSON object holding one, with
// surrounding white space removed; empty otherwise (not JSON, cut short,
// no such member, or not a text). Any thread.
std::string RefusalSentence(std::string_view body);

}  // namespace client

template <>
struct wire::Members<client::Refusal> {
  using T = client::Refusal;
  static constexpr auto kList = std::tuple{
      member("error", &T::Error),
  };
};
