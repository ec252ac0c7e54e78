#include "export/text_walk.h"

#include "wire/utf8.h"

namespace report_export {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

Char NextChar(const char*& p, const char* end) {
  const auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) {
    Char c{lead, std::string_view(p, 1)};
    ++p;
    return c;
  }
  const std::size_t n = wire::utf8::SequenceLength(p, end);
  if (n == 0) {
    ++p;
    return {0xFFFD, wire::utf8::kReplacement};
  }
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(p[i] & 0x3F); };
  char32_t code = 0;
  if (n == 2) code = (static_cast<char32_t>(lead & 0x1F) << 6) | byte(1);
  if (n == 3) code = (static_cast<char32_t>(lead & 0x0F) << 12) | (byte(1) << 6) | byte(2);
  if (n == 4) {
    code = (static_cast<char32_t>(lead & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
  }
  Char c{code, std::string_view(p, n)};
  p += n;
  return c;
}

}  // namespace report_export
