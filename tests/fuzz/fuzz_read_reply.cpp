// Reply reading fed in pieces: the outcome must not depend on where the
// chunks break, and must match reading the same bytes in one piece.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/records.h"
#include "fuzz_check.h"
#include "wire/reader.h"

namespace {

template <class T>
wire::Expected<void> readChunked(std::string_view body, T& target, std::uint64_t seed) {
  auto reader = wire::ReplyReader::For(target);
  std::size_t at = 0;
  while (at < body.size()) {
    if (seed != 0) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
    }
    // seed 0: the whole body in one piece
    std::size_t n = seed == 0 ? body.size() : 1 + static_cast<std::size_t>(seed % 64);
    if (n > body.size() - at) n = body.size() - at;
    bool done = reader.Feed(body.substr(at, n));
    at += n;
    if (done) break;
  }
  return reader.Finish();
}

template <class T>
void compare(std::string_view body, std::uint64_t seed) {
  T whole;
  T pieces;
  auto a = readChunked(body, whole, 0);
  auto b = readChunked(body, pieces, seed);
  // A body that is exactly one value reads the same as a payload.
  T payload;
  if (wire::ReadPayload(body, payload)) {
    FUZZ_CHECK(a.has_value());
    FUZZ_CHECK(payload == whole);
  }
  FUZZ_CHECK(a.has_value() == b.has_value());
  if (a) {
    FUZZ_CHECK(whole == pieces);
  } else {
    FUZZ_CHECK(a.error().message == b.error().message);
    FUZZ_CHECK(!a.error().message.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::uint64_t seed = 1469598103934665603ull;
  for (std::size_t i = 0; i < size && i < 16; ++i) seed = (seed ^ data[i]) * 1099511628211ull;
  seed |= 1;
  compare<client::ReportDetail>(body, seed);
  compare<wire::Object>(body, seed);
  return 0;
}
