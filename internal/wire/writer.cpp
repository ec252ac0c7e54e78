#include "wire/writer.h"

#include <charconv>
#include <cmath>

#include "text/hex.h"
#include "wire/display.h"
#include "wire/utf8.h"

namespace wire {

void AppendString(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    // Copy the run of bytes that need no escape in one step.
    const char* run = p;
    while (p != end) {
      auto c = static_cast<unsigned char>(*p);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') break;
      ++p;
    }
    out.append(run, p);
    if (p == end) break;
    auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      std::size_t n = utf8::SequenceLength(p, end);
      if (n == 0) {
        out.append(utf8::kReplacement);
        ++p;
      } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(p[1]) == 0x80 &&
                 (static_cast<unsigned char>(p[2]) == 0xA8 ||
                  static_cast<unsigned char>(p[2]) == 0xA9)) {
        out.append(static_cast<unsigned char>(p[2]) == 0xA8 ? "\\u2028" : "\\u2029");
        p += 3;
      } else {
        out.append(p, n);
        p += n;
      }
      continue;
    }
    ++p;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:  // other control characters and < > &
        out.append("\\u00");
        out.push_back(text::HexDigit(c >> 4));
        out.push_back(text::HexDigit(c));
    }
  }
  out.push_back('"');
}

Expected<std::string> WriteBody(const TextMap& body) {
  std::string out = "{";
  for (const auto& [key, value] : body) {
    if (out.size() > 1) out.push_back(',');
    AppendString(out, key);
    out.push_back(':');
    AppendString(out, value);
  }
  out.push_back('}');
  return out;
}

namespace detail {

// Writes maps and lists with an explicit stack, so any depth is safe.
bool AppendTree(std::string& out, const Map* rootMap, const Value* rootValue) {
  struct Frame {
    const List* list = nullptr;
    const Map* map = nullptr;
    std::size_t index = 0;
    Map::const_iterator it;
  };
  std::vector<Frame> stack;
  bool finite = true;
  auto openMap = [&](const Map& m) {
    if (m.empty()) {
      out.append("{}");
      return;
    }
    out.push_back('{');
    stack.push_back(Frame{nullptr, &m, 0, m.begin()});
  };
  auto emit = [&](const Value& v) {
    switch (v.kind()) {
      case Value::Kind::kNull:
        out.append("null");
        break;
      case Value::Kind::kBool:
        out.append(v.asBool() ? "true" : "false");
        break;
      case Value::Kind::kNumber:
        if (!std::isfinite(v.asNumber())) {
          finite = false;
          out.append("null");
        } else {
          out.append(NumberText(v.asNumber()));
        }
        break;
      case Value::Kind::kText:
        AppendString(out, v.asText());
        break;
      case Value::Kind::kList:
        if (v.asList().empty()) {
          out.append("[]");
        } else {
          out.push_back('[');
          stack.push_back(Frame{&v.asList(), nullptr, 0, {}});
        }
        break;
      case Value::Kind::kMap:
        openMap(v.asMap());
        break;
    }
  };
  if (rootMap != nullptr)
    openMap(*rootMap);
  else
    emit(*rootValue);
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.list != nullptr) {
      if (f.index == f.list->size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (f.index > 0) out.push_back(',');
      const Value& next = (*f.list)[f.index++];
      emit(next);  // may grow the stack: `f` is not used after this
    } else {
      if (f.it == f.map->end()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (f.it != f.map->begin()) out.push_back(',');
      AppendString(out, f.it->first);
      out.push_back(':');
      const Value& next = f.it->second;
      ++f.it;
      emit(next);
    }
  }
  return finite;
}

void AppendObject(std::string& out, const Object& object) {
  if (object.absent()) {
    out.append("null");
    return;
  }
  AppendTree(out, &*object.members, nullptr);
}

void AppendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, ptr);
}

}  // namespace detail

std::string WriteObject(const Object& object) {
  std::string out;
  detail::AppendObject(out, object);
  return out;
}

std::string WriteValue(const Value& value) {
  std::string out;
  detail::AppendTree(out, nullptr, &value);
  return out;
}

}  // namespace wire
