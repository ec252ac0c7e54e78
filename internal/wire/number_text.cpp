#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "wire/display.h"

namespace wire {

std::string NumberText(double value) {
  if (!std::isfinite(value)) return "null";  // no JSON spelling; never produced by a read
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx.
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e = sci.find('e');
  std::string digits;
  digits.push_back(sci[0]);
  if (e > 1) digits.append(sci.substr(2, e - 2));  // skip the point
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());

  std::string out;
  if (negative) out.push_back('-');
  const double magnitude = std::fabs(value);
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    const auto n = static_cast<int>(digits.size());
    if (exponent >= 0) {
      if (n <= exponent + 1) {
        out.append(digits).append(static_cast<std::size_t>(exponent + 1 - n), '0');
      } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent + 1));
      }
    } else {
      out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  out.append(std::to_string(std::abs(exponent)));
  return out;
}

}  // namespace wire
