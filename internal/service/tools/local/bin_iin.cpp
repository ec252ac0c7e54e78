#include "service/tools/local/bin_iin.h"

#include <array>
#include <vector>

#include "service/tools/local/ip.h"
#include "service/tools/local/local_tool.h"

namespace service::tools {
namespace {

struct Scheme {
  std::string_view name;
  int low;  // prefix range, inclusive, on `digits` leading digits
  int high;
  int digits;
  int minLength;
  int maxLength;
  std::array<int, 3> lengths;  // all zero: any from min to max
};

// First match wins, so narrower ranges stand before the wider ones they cut into.
const std::vector<Scheme>& schemes() {
  static const std::vector<Scheme> kSchemes{
      {"Discover", 622126, 622925, 6, 16, 19, {0, 0, 0}},  // co-branded with UnionPay
      {"Mir", 2200, 2204, 4, 16, 19, {0, 0, 0}},
      {"Mastercard", 2221, 2720, 4, 16, 16, {0, 0, 0}},
      {"Mastercard", 51, 55, 2, 16, 16, {0, 0, 0}},
      {"American Express", 34, 34, 2, 15, 15, {0, 0, 0}},
      {"American Express", 37, 37, 2, 15, 15, {0, 0, 0}},
      {"JCB", 3528, 3589, 4, 16, 19, {0, 0, 0}},
      {"Diners Club", 300, 305, 3, 14, 19, {0, 0, 0}},
      {"Diners Club", 3095, 3095, 4, 14, 19, {0, 0, 0}},
      {"Diners Club", 36, 36, 2, 14, 19, {0, 0, 0}},
      {"Diners Club", 38, 39, 2, 14, 19, {0, 0, 0}},
      {"Discover", 6011, 6011, 4, 16, 19, {0, 0, 0}},
      {"Discover", 644, 649, 3, 16, 19, {0, 0, 0}},
      {"Discover", 65, 65, 2, 16, 19, {0, 0, 0}},
      {"UnionPay", 62, 62, 2, 16, 19, {0, 0, 0}},
      {"Maestro", 5018, 5018, 4, 12, 19, {0, 0, 0}},
      {"Maestro", 5020, 5020, 4, 12, 19, {0, 0, 0}},
      {"Maestro", 5038, 5038, 4, 12, 19, {0, 0, 0}},
      {"Maestro", 5893, 5893, 4, 12, 19, {0, 0, 0}},
      {"Maestro", 6304, 6304, 4, 12, 19, {0, 0, 0}},
      {"Maestro", 6759, 6759, 4, 12, 19, {0, 0, 0}},
      {"Maestro", 6761, 6763, 4, 12, 19, {0, 0, 0}},
      {"Visa", 4, 4, 1, 13, 19, {{13, 16, 19}}},
  };
  return kSchemes;
}

// ISO/IEC 7812 major industry identifier, by the first digit.
constexpr std::array<std::string_view, 10> kIndustry{
    "ISO/TC 68 and other industry assignments",
    "airlines",
    "airlines, financial and other future industry assignments",
    "travel and entertainment",
    "banking and financial",
    "banking and financial",
    "merchandising and banking/financial",
    "petroleum and other future industry assignments",
    "healthcare, telecommunications and other future industry assignments",
    "national assignment",
};

}  // namespace

bool LuhnValid(std::string_view digits) {
  int sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return !digits.empty() && sum % 10 == 0;
}

wire::Expected<wire::Map> BinIin(std::string_view input) {
  const std::string_view text = Trim(input);
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c != ' ' && c != '-') {
      return wire::Fail("bin-iin: only digits, spaces and hyphens are allowed");
    }
  }
  if (digits.size() < 6 || digits.size() > 19) {
    return wire::Fail("bin-iin: enter 6 to 19 digits (a BIN/IIN or a whole card number), got " +
                      std::to_string(digits.size()));
  }
  const int length = static_cast<int>(digits.size());
  const Scheme* scheme = nullptr;
  for (const Scheme& s : schemes()) {
    const int prefix = std::stoi(digits.substr(0, static_cast<std::size_t>(s.digits)));
    if (prefix >= s.low && prefix <= s.high) {
      scheme = &s;
      break;
    }
  }
  const bool whole = length >= 12;

  wire::Map m;
  m["bin"] = Text(digits.substr(0, 6));
  m["length"] = Number(length);
  m["industry"] = Text(kIndustry[static_cast<std::size_t>(digits[0] - '0')]);
  m["scheme"] = scheme ? Text(scheme->name) : wire::Value();
  if (whole) {
    // Only the BIN and the last four digits go back, as on a receipt.
    m["masked"] = Text(digits.substr(0, 6) + std::string(digits.size() - 10, '*') +
                       digits.substr(digits.size() - 4));
    m["luhn_valid"] = Bool(LuhnValid(digits));
    if (scheme) {
      bool fits = length >= scheme->minLength && length <= scheme->maxLength;
      if (scheme->lengths[0] != 0) {
        fits = false;
        for (int l : scheme->lengths) fits = fits || l == length;
      }
      m["length_valid"] = Bool(fits);
    } else {
      m["length_valid"] = wire::Value();
    }
  } else {
    m["luhn_valid"] = wire::Value();
    m["length_valid"] = wire::Value();
    m["note"] =
        Text("a BIN alone carries no check digit; enter the whole number for the Luhn check");
  }
  wire::List lengths;
  if (scheme) {
    if (scheme->lengths[0] != 0) {
      for (int l : scheme->lengths) lengths.push_back(Number(l));
    } else {
      for (int l = scheme->minLength; l <= scheme->maxLength; ++l) lengths.push_back(Number(l));
    }
  }
  m["scheme_lengths"] = wire::Value::Of(std::move(lengths));
  return m;
}

}  // namespace service::tools
