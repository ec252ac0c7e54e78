// The display form of raw values and free-form objects read from the input:
// it never fails for a value that came from a read, and laying it out keeps
// the compact text apart from white space and escapes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types/result.h"
#include "fuzz_check.h"
#include "wire/display.h"
#include "wire/reader.h"
#include "wire/writer.h"

namespace {

// The display text with the indentation and the space after each colon
// taken out again, outside strings.
std::string squeeze(std::string_view shown) {
  std::string out;
  bool inString = false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    char c = shown[i];
    if (inString) {
      out.push_back(c);
      if (c == '\\' && i + 1 < shown.size())
        out.push_back(shown[++i]);
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
      out.push_back(c);
    } else if (c != ' ' && c != '\n') {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  engine::types::Result result;
  if (wire::ReadPayload("{\"evidence\":" + std::string(text) + "}", result)) {
    auto shown = wire::Display(result.Evidence);
    FUZZ_CHECK(shown.has_value());
    FUZZ_CHECK(!shown->empty());
    FUZZ_CHECK(shown->back() != '\n');
    // The shown text reads back as a raw value, and shows the same again.
    engine::types::Result again;
    FUZZ_CHECK(wire::ReadPayload("{\"evidence\":" + *shown + "}", again).has_value());
    auto twice = wire::Display(again.Evidence);
    FUZZ_CHECK(twice.has_value() && *twice == *shown);
  }

  wire::Object object;
  if (wire::ReadPayload(text, object)) {
    auto shown = wire::Display(object);
    FUZZ_CHECK(shown.has_value());
    FUZZ_CHECK(squeeze(*shown) == wire::WriteObject(object));
  }
  return 0;
}
