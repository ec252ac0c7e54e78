#pragma once

#include <string>
#include <string_view>

namespace report_export {

// Walks UTF-8 text character by character, for the escapes of the exports
// and the terminal text of the command-line program. Any thread.

// One character of a text: its code point and its UTF-8 bytes. A byte that
// does not start a valid UTF-8 sequence comes as U+FFFD with the bytes of
// U+FFFD.
struct Char {
  char32_t code;
  std::string_view bytes;
};

// A control character: C0 (below U+0020), DEL or C1 (U+0080 to U+009F).
bool IsControl(char32_t c);

// Calls `each(Char)` for every character of `text`, in order.
template <class F>
void ForEachChar(std::string_view text, F&& each);

// Replaces each character by what `escape` returns for it (a text to append,
// or nothing to keep the character as it is).
template <class F>
std::string Escape(std::string_view text, F&& escape) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  ForEachChar(text, [&](const Char& c) {
    if (const char* replacement = escape(c)) {
      out.append(replacement);
    } else {
      out.append(c.bytes);
    }
  });
  return out;
}

// Decodes the next character at `p` (before `end`); advances `p`.
Char NextChar(const char*& p, const char* end);

template <class F>
void ForEachChar(std::string_view text, F&& each) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) each(NextChar(p, end));
}

}  // namespace report_export
