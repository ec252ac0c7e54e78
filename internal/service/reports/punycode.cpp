#include "service/reports/punycode.h"

#include <algorithm>
#include <limits>

#include "wire/utf8.h"

namespace service::reports {
namespace {

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char digitChar(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 26;
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  return k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
}

}  // namespace

wire::Expected<std::string> PunycodeEncode(const std::vector<std::uint32_t>& input) {
  std::string out;
  for (std::uint32_t c : input) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) out.push_back('-');
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    std::uint32_t m = kMax;
    for (std::uint32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    if (m - n > (kMax - delta) / (handled + 1)) return wire::Fail("punycode overflow");
    delta += (m - n) * (handled + 1);
    n = m;
    for (std::uint32_t c : input) {
      if (c < n && ++delta == 0) return wire::Fail("punycode overflow");
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          out.push_back(digitChar(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        out.push_back(digitChar(q));
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

wire::Expected<std::vector<std::uint32_t>> PunycodeDecode(std::string_view text) {
  std::vector<std::uint32_t> out;
  std::size_t start = 0;
  if (const std::size_t dash = text.rfind('-'); dash != std::string_view::npos) {
    for (std::size_t i = 0; i < dash; ++i) {
      if (static_cast<unsigned char>(text[i]) >= 0x80)
        return wire::Fail("non-ASCII basic code point");
      out.push_back(static_cast<unsigned char>(text[i]));
    }
    start = dash + 1;
  }
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  for (std::size_t pos = start; pos < text.size();) {
    const std::uint32_t oldi = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (pos >= text.size()) return wire::Fail("truncated punycode");
      const int d = digitValue(text[pos++]);
      if (d < 0) return wire::Fail("invalid punycode digit");
      const auto digit = static_cast<std::uint32_t>(d);
      if (digit > (kMax - i) / w) return wire::Fail("punycode overflow");
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t) break;
      if (w > kMax / (kBase - t)) return wire::Fail("punycode overflow");
      w *= kBase - t;
    }
    const auto count = static_cast<std::uint32_t>(out.size() + 1);
    bias = adapt(i - oldi, count, oldi == 0);
    if (i / count > kMax - n) return wire::Fail("punycode overflow");
    n += i / count;
    i %= count;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return wire::Fail("invalid code point");
    out.insert(out.begin() + i, n);
    ++i;
  }
  return out;
}

wire::Expected<std::vector<std::uint32_t>> DecodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t cp;
    std::size_t len;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, len = 4;
    } else {
      return wire::Fail("invalid UTF-8");
    }
    if (i + len > text.size()) return wire::Fail("invalid UTF-8");
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return wire::Fail("invalid UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return wire::Fail("invalid UTF-8");
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string EncodeUtf8(const std::vector<std::uint32_t>& codePoints) {
  std::string out;
  for (std::uint32_t cp : codePoints) wire::utf8::Append(out, static_cast<char32_t>(cp));
  return out;
}

}  // namespace service::reports
