#include "wire/display.h"

#include <cstdint>

#include "wire/reader.h"
#include "wire/scan.h"
#include "wire/writer.h"

namespace wire {
namespace {

constexpr std::size_t kIndent = 2;

void newLine(std::string& out, std::size_t depth) {
  out.push_back('\n');
  out.append(depth * kIndent, ' ');
}

// Copies the string at `p` (its opening quote) to `out`, leaving `p` past
// its closing quote; <, >, &, U+2028 and U+2029 become escapes. False when
// the text ends inside the string.
bool copyString(const char*& p, const char* end, std::string& out) {
  out.push_back('"');
  ++p;
  for (;;) {
    const char* run = p;
    while (p != end && *p != '"' && *p != '\\' && *p != '<' && *p != '>' && *p != '&' &&
           *p != '\xE2') {
      ++p;
    }
    out.append(run, p);
    if (p == end) return false;
    if (*p == '"') {
      out.push_back('"');
      ++p;
      return true;
    }
    if (*p == '\\') {
      if (end - p < 2) return false;
      out.append(p, 2);
      p += 2;
    } else if (*p == '<') {
      out.append("\\u003c");
      ++p;
    } else if (*p == '>') {
      out.append("\\u003e");
      ++p;
    } else if (*p == '&') {
      out.append("\\u0026");
      ++p;
    } else if (end - p >= 3 && p[1] == '\x80' && (p[2] == '\xA8' || p[2] == '\xA9')) {
      out.append(p[2] == '\xA8' ? "\\u2028" : "\\u2029");
      p += 3;
    } else {
      out.push_back(*p++);
    }
  }
}

// Lays out JSON text (compact or not) on indented lines in one pass, without
// recursion. Strings are copied as they stand except that <, >, &, U+2028 and
// U+2029 become escapes. Fails on text that is not balanced JSON.
Expected<std::string> layOut(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  std::size_t depth = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char c = *p;
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        ++p;
        break;
      case '"':
        if (!copyString(p, end, out)) {
          return Fail(ErrorKind::kSyntax, "unterminated string in a raw value");
        }
        break;
      case '{':
      case '[': {
        const char closer = c == '{' ? '}' : ']';
        const char* q = detail::skipWhiteSpace(p + 1, end);
        if (q != end && *q == closer) {
          out.push_back(c);
          out.push_back(closer);
          p = q + 1;
          break;
        }
        // Values from a read never go deeper; the cap also bounds the output.
        if (++depth > kMaxDepth)
          return Fail(ErrorKind::kLimit, "exceeded max depth in a raw value");
        out.push_back(c);
        newLine(out, depth);
        ++p;
        break;
      }
      case '}':
      case ']':
        if (depth == 0) return Fail(ErrorKind::kSyntax, "unbalanced brackets in a raw value");
        newLine(out, --depth);
        out.push_back(c);
        ++p;
        break;
      case ',':
        if (depth == 0) return Fail(ErrorKind::kSyntax, "comma outside a container in a raw value");
        out.push_back(',');
        newLine(out, depth);
        ++p;
        break;
      case ':':
        out.append(": ");
        ++p;
        break;
      default:
        out.push_back(c);
        ++p;
    }
  }
  if (depth != 0) return Fail(ErrorKind::kSyntax, "unbalanced brackets in a raw value");
  return out;
}

}  // namespace

Expected<std::string> Display(const RawValue& value) {
  if (value.empty()) return std::string("null");
  return layOut(value.bytes);
}

Expected<std::string> Display(const Object& object) {
  if (object.absent()) return std::string("null");
  std::string compact;
  if (!detail::AppendTree(compact, &*object.members, nullptr)) {
    return Fail(ErrorKind::kInvalidInput, "a number has no JSON form");
  }
  return layOut(compact);
}

}  // namespace wire
