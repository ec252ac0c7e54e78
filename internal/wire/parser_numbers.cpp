#include <charconv>
#include <cstdint>
#include <string>

#include "wire/reader.h"
#include "wire/scan.h"

// Numbers: the JSON grammar, doubles for free-form values and integers
// within a field's width.
namespace wire::detail {
namespace {

// Whether a decimal number whose double conversion is out of range is below
// 1 in magnitude (an underflow to zero) rather than too large.
bool underflows(std::string_view number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  std::int64_t magnitude = 0;  // decimal exponent of the leading digit, plus one
  bool seen = false;
  for (; i < number.size() && isDigit(number[i]); ++i) {
    if (number[i] != '0') seen = true;
    if (seen) ++magnitude;
  }
  if (i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && isDigit(number[i]); ++i) {
      if (seen) continue;
      if (number[i] != '0')
        seen = true;
      else
        --magnitude;
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    std::int64_t exponent = 0;
    for (; i < number.size(); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (number[i] - '0');
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude <= 0;
}

}  // namespace

bool Parser::scanNumber(bool& integral) {
  integral = true;
  if (*p_ == '-') ++p_;
  if (p_ == end_) return failEof();
  if (*p_ == '0') {
    ++p_;
  } else if (isDigit(*p_)) {
    while (p_ != end_ && isDigit(*p_)) ++p_;
  } else {
    return failChar("a digit");
  }
  if (p_ != end_ && *p_ == '.') {
    integral = false;
    ++p_;
    if (p_ == end_) return failEof();
    if (!isDigit(*p_)) return failChar("a digit after the decimal point");
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    integral = false;
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_) return failEof();
    if (!isDigit(*p_)) return failChar("a digit in the exponent");
    while (p_ != end_ && isDigit(*p_)) ++p_;
  }
  return true;
}

bool Parser::readNumber(double& out) {
  const char* start = p_;
  bool integral = true;
  if (!scanNumber(integral)) return false;
  auto [ptr, ec] = std::from_chars(start, p_, out);
  if (ec == std::errc::result_out_of_range) {
    std::string_view text(start, static_cast<std::size_t>(p_ - start));
    if (!underflows(text)) {
      return failValue(ErrorKind::kSyntax, "number " + std::string(text.substr(0, 40)) +
                                               " is beyond the range of a double");
    }
    out = *start == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc() || ptr != p_) {
    return fail(ErrorKind::kSyntax,
                "cannot convert number at offset " + std::to_string(start - begin_));
  }
  return true;
}

bool Parser::readInt(std::int64_t& out, std::int64_t lo, std::int64_t hi) {
  bool ok = true;
  if (takeNull(ok)) return ok;
  if (*p_ != '-' && !isDigit(*p_)) return failKind("integer");
  const char* start = p_;
  bool integral = true;
  if (!scanNumber(integral)) return false;
  std::string_view text(start, static_cast<std::size_t>(p_ - start));
  if (!integral) {
    return failValue(ErrorKind::kSyntax,
                     "number " + std::string(text.substr(0, 40)) + " is not an integer");
  }
  bool negative = text[0] == '-';
  std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(-(lo + 1)) + 1 : static_cast<std::uint64_t>(hi);
  std::uint64_t v = 0;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    auto d = static_cast<std::uint64_t>(text[i] - '0');
    if (v > (limit - d) / 10) {
      return failValue(ErrorKind::kSyntax,
                       "number " + std::string(text.substr(0, 40)) + " is out of range for a " +
                           std::to_string(hi == INT32_MAX ? 32 : 64) + "-bit integer");
    }
    v = v * 10 + d;
  }
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

}  // namespace wire::detail
