// Payload reading into records and free-form objects; whatever reads must
// write and read back to the same thing. For the flat records the payload
// path (flat, then general) must give what the general reader alone gives:
// the same outcome, error and target, from a fresh record and a filled one.
// Values that are only checked (raw, skipped) must be accepted and refused
// as the reader of free-form values does, with the same message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "client/records.h"
#include "fuzz_check.h"
#include "queue/progress_event.h"
#include "wire/raw_value.h"
#include "wire/reader.h"
#include "wire/record.h"
#include "wire/writer.h"

namespace {

// Every member only checked: "raw" kept as raw bytes, any other skipped.
struct CheckedOnly {
  wire::RawValue raw;
};

}  // namespace

template <>
struct wire::Members<CheckedOnly> {
  static constexpr auto kList = std::tuple{wire::member("raw", &CheckedOnly::raw)};
};

namespace {

template <class R>
void roundTrip(std::string_view text) {
  R record;
  auto r = wire::ReadPayload(text, record);
  if (!r) {
    FUZZ_CHECK(!r.error().message.empty());
    return;
  }
  const std::string written = wire::WriteRecord(record);
  R again;
  auto back = wire::ReadPayload(written, again);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(wire::WriteRecord(again) == written);
}

template <class R>
void sameAsGeneral(std::string_view text, const R& start) {
  static_assert(wire::detail::isFlatRecord<R>());
  R general = start;
  R payload = start;
  auto want = wire::detail::ReadText(text, general);
  auto got = wire::ReadPayload(text, payload);
  FUZZ_CHECK(got.has_value() == want.has_value());
  if (!want) {
    FUZZ_CHECK(got.error().message == want.error().message);
    FUZZ_CHECK(got.error().kind == want.error().kind);
  }
  FUZZ_CHECK(payload == general);
}

void checkedAsTree(std::string_view text) {
  CheckedOnly checked;
  wire::Object tree;
  auto quick = wire::ReadPayload(text, checked);
  auto read = wire::ReadPayload(text, tree);
  // Only a free-form value turns numbers into doubles.
  if (!read && read.error().message.find("beyond the range of a double") != std::string::npos) {
    return;
  }
  FUZZ_CHECK(quick.has_value() == read.has_value());
  if (!read) FUZZ_CHECK(quick.error().message == read.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip<client::ReportDetail>(text);
  roundTrip<queue::ProgressEvent>(text);
  roundTrip<client::toolResponse>(text);

  sameAsGeneral(text, queue::ProgressEvent{});
  sameAsGeneral(text, queue::ProgressEvent{"r", "s", "c", "m", 7, {2020, 1, 2, 3, 4, 5, 6, 0}});
  sameAsGeneral(text, client::Health{});
  checkedAsTree(text);

  wire::Object object;
  if (wire::ReadPayload(text, object)) {
    const std::string written = wire::WriteObject(object);
    wire::Object again;
    FUZZ_CHECK(wire::ReadPayload(written, again).has_value());
    FUZZ_CHECK(again == object);
    wire::Object copy = object;
    FUZZ_CHECK(copy == object);
  }
  return 0;
}
