#include "terminal_text.h"

#include "cell_width.h"
#include "export/text_walk.h"
#include "system.h"
#include "text/hex.h"
#include "wire/utf8.h"

namespace cli {

namespace {

constexpr char32_t kEmojiPresentation = 0xFE0F;

// Calls `each(c, columns)` per character; U+FE0F after an emoji drawn in
// one cell by default counts as its second cell.
template <class F>
void forEachColumn(std::string_view text, F&& each) {
  char32_t last = 0;
  report_export::ForEachChar(text, [&](const report_export::Char& c) {
    int w = 0;
    if (c.code == kEmojiPresentation) {
      w = last != 0 && TakesEmojiPresentation(last) && CellWidth(last) == 1 ? 1 : 0;
      last = 0;
    } else {
      w = CellWidth(c.code);
      last = c.code;
    }
    each(c, static_cast<std::size_t>(w));
  });
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  report_export::ForEachChar(text, [&out](const report_export::Char& c) {
    if (!report_export::IsControl(c.code)) {
      out.append(c.bytes);
      return;
    }
    for (const char byte : c.bytes) {
      const auto b = static_cast<unsigned char>(byte);
      out.append("\\x").push_back(text::HexDigit(b >> 4));
      out.push_back(text::HexDigit(b));
    }
  });
  return out;
}

std::string PrintableLines(std::string_view text) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out.append(Printable(text.substr(start, end - start)));
    if (end == std::string_view::npos) return out;
    out.push_back('\n');
    start = end + 1;
  }
}

std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  forEachColumn(text, [&width](const report_export::Char&, std::size_t w) { width += w; });
  return width;
}

std::string FitWidth(std::string_view text, std::size_t columns) {
  std::string out;
  std::size_t width = 0;
  bool full = false;
  forEachColumn(text, [&](const report_export::Char& c, std::size_t w) {
    if (full || width + w > columns) {
      full = true;
      return;
    }
    width += w;
    out.append(c.bytes);
  });
  return out;
}

std::string SimpleLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  report_export::ForEachChar(text, [&out](const report_export::Char& c) {
    wire::utf8::Append(out, sys::SimpleLower(c.code));
  });
  return out;
}

}  // namespace cli
