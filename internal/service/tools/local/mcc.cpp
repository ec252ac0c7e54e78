#include "service/tools/local/mcc.h"

#include <array>
#include <string>

#include "service/tools/local/ip.h"
#include "service/tools/local/local_tool.h"
#include "text/ascii_case.h"

namespace service::tools {
namespace {

struct Entry {
  int mcc;
  std::string_view iso;
  std::string_view country;
};

// An excerpt of ITU-T E.212.
constexpr std::array kTable{
    Entry{202, "GR", "Greece"},
    Entry{204, "NL", "Netherlands"},
    Entry{206, "BE", "Belgium"},
    Entry{208, "FR", "France"},
    Entry{212, "MC", "Monaco"},
    Entry{213, "AD", "Andorra"},
    Entry{214, "ES", "Spain"},
    Entry{216, "HU", "Hungary"},
    Entry{218, "BA", "Bosnia and Herzegovina"},
    Entry{219, "HR", "Croatia"},
    Entry{220, "RS", "Serbia"},
    Entry{222, "IT", "Italy"},
    Entry{226, "RO", "Romania"},
    Entry{228, "CH", "Switzerland"},
    Entry{230, "CZ", "Czechia"},
    Entry{231, "SK", "Slovakia"},
    Entry{232, "AT", "Austria"},
    Entry{234, "GB", "United Kingdom"},
    Entry{235, "GB", "United Kingdom"},
    Entry{238, "DK", "Denmark"},
    Entry{240, "SE", "Sweden"},
    Entry{242, "NO", "Norway"},
    Entry{244, "FI", "Finland"},
    Entry{246, "LT", "Lithuania"},
    Entry{247, "LV", "Latvia"},
    Entry{248, "EE", "Estonia"},
    Entry{250, "RU", "Russian Federation"},
    Entry{255, "UA", "Ukraine"},
    Entry{257, "BY", "Belarus"},
    Entry{259, "MD", "Moldova"},
    Entry{260, "PL", "Poland"},
    Entry{262, "DE", "Germany"},
    Entry{266, "GI", "Gibraltar"},
    Entry{268, "PT", "Portugal"},
    Entry{270, "LU", "Luxembourg"},
    Entry{272, "IE", "Ireland"},
    Entry{274, "IS", "Iceland"},
    Entry{276, "AL", "Albania"},
    Entry{278, "MT", "Malta"},
    Entry{280, "CY", "Cyprus"},
    Entry{282, "GE", "Georgia"},
    Entry{283, "AM", "Armenia"},
    Entry{284, "BG", "Bulgaria"},
    Entry{286, "TR", "Türkiye"},
    Entry{288, "FO", "Faroe Islands"},
    Entry{290, "GL", "Greenland"},
    Entry{293, "SI", "Slovenia"},
    Entry{294, "MK", "North Macedonia"},
    Entry{295, "LI", "Liechtenstein"},
    Entry{297, "ME", "Montenegro"},
    Entry{302, "CA", "Canada"},
    Entry{308, "PM", "Saint Pierre and Miquelon"},
    Entry{310, "US", "United States"},
    Entry{311, "US", "United States"},
    Entry{312, "US", "United States"},
    Entry{313, "US", "United States"},
    Entry{314, "US", "United States"},
    Entry{315, "US", "United States"},
    Entry{316, "US", "United States"},
    Entry{334, "MX", "Mexico"},
    Entry{338, "JM", "Jamaica"},
    Entry{404, "IN", "India"},
    Entry{405, "IN", "India"},
    Entry{410, "PK", "Pakistan"},
    Entry{412, "AF", "Afghanistan"},
    Entry{413, "LK", "Sri Lanka"},
    Entry{414, "MM", "Myanmar"},
    Entry{415, "LB", "Lebanon"},
    Entry{416, "JO", "Jordan"},
    Entry{417, "SY", "Syria"},
    Entry{418, "IQ", "Iraq"},
    Entry{419, "KW", "Kuwait"},
    Entry{420, "SA", "Saudi Arabia"},
    Entry{421, "YE", "Yemen"},
    Entry{422, "OM", "Oman"},
    Entry{424, "AE", "United Arab Emirates"},
    Entry{425, "IL", "Israel"},
    Entry{426, "BH", "Bahrain"},
    Entry{427, "QA", "Qatar"},
    Entry{428, "MN", "Mongolia"},
    Entry{429, "NP", "Nepal"},
    Entry{432, "IR", "Iran"},
    Entry{434, "UZ", "Uzbekistan"},
    Entry{436, "TJ", "Tajikistan"},
    Entry{437, "KG", "Kyrgyzstan"},
    Entry{438, "TM", "Turkmenistan"},
    Entry{440, "JP", "Japan"},
    Entry{441, "JP", "Japan"},
    Entry{450, "KR", "South Korea"},
    Entry{452, "VN", "Viet Nam"},
    Entry{454, "HK", "Hong Kong"},
    Entry{455, "MO", "Macao"},
    Entry{456, "KH", "Cambodia"},
    Entry{457, "LA", "Laos"},
    Entry{460, "CN", "China"},
    Entry{466, "TW", "Taiwan"},
    Entry{470, "BD", "Bangladesh"},
    Entry{502, "MY", "Malaysia"},
    Entry{505, "AU", "Australia"},
    Entry{510, "ID", "Indonesia"},
    Entry{515, "PH", "Philippines"},
    Entry{520, "TH", "Thailand"},
    Entry{525, "SG", "Singapore"},
    Entry{528, "BN", "Brunei"},
    Entry{530, "NZ", "New Zealand"},
    Entry{602, "EG", "Egypt"},
    Entry{603, "DZ", "Algeria"},
    Entry{604, "MA", "Morocco"},
    Entry{605, "TN", "Tunisia"},
    Entry{606, "LY", "Libya"},
    Entry{608, "SN", "Senegal"},
    Entry{620, "GH", "Ghana"},
    Entry{621, "NG", "Nigeria"},
    Entry{639, "KE", "Kenya"},
    Entry{640, "TZ", "Tanzania"},
    Entry{641, "UG", "Uganda"},
    Entry{655, "ZA", "South Africa"},
    Entry{702, "BZ", "Belize"},
    Entry{704, "GT", "Guatemala"},
    Entry{706, "SV", "El Salvador"},
    Entry{708, "HN", "Honduras"},
    Entry{710, "NI", "Nicaragua"},
    Entry{712, "CR", "Costa Rica"},
    Entry{714, "PA", "Panama"},
    Entry{716, "PE", "Peru"},
    Entry{722, "AR", "Argentina"},
    Entry{724, "BR", "Brazil"},
    Entry{730, "CL", "Chile"},
    Entry{732, "CO", "Colombia"},
    Entry{734, "VE", "Venezuela"},
    Entry{736, "BO", "Bolivia"},
    Entry{740, "EC", "Ecuador"},
    Entry{744, "PY", "Paraguay"},
    Entry{748, "UY", "Uruguay"},
    Entry{901, "", "International operators (no country)"},
};

}  // namespace

wire::Expected<wire::Map> Mcc(std::string_view input) {
  const std::string_view text = Trim(input);
  if (text.empty())
    return wire::Fail("mcc: enter a mobile country code (such as 262) or a country");

  wire::Map m;
  m["input"] = Text(input);
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    if (text.size() != 3 && text.size() != 5 && text.size() != 6) {
      return wire::Fail(
          "mcc: a mobile country code has 3 digits (5 or 6 with the network code), got " +
          std::to_string(text.size()));
    }
    const int code = std::stoi(std::string(text.substr(0, 3)));
    m["mcc"] = Text(text.substr(0, 3));
    m["mnc"] = text.size() > 3 ? Text(text.substr(3)) : wire::Value();
    const Entry* found = nullptr;
    for (const Entry& e : kTable) {
      if (e.mcc == code) found = &e;
    }
    m["found"] = Bool(found != nullptr);
    m["country"] = found ? Text(found->country) : wire::Value();
    m["iso"] = found && !found->iso.empty() ? Text(found->iso) : wire::Value();
    if (!found) {
      m["note"] = Text("this code is not in the service's embedded table of " +
                       std::to_string(kTable.size()) + " codes");
    }
    return m;
  }

  const std::string key = text::AsciiUpper(text);
  wire::List codes;
  const Entry* match = nullptr;
  for (const Entry& e : kTable) {
    if ((key.size() == 2 && key == e.iso) || key == text::AsciiUpper(e.country)) {
      match = &e;
      codes.push_back(Text(std::to_string(e.mcc)));
    }
  }
  if (!match && key.size() > 3 && key.find_first_of("0123456789") != std::string::npos) {
    return wire::Fail("mcc: \"" + std::string(text) + "\" is neither a code nor a country name");
  }
  m["found"] = Bool(match != nullptr);
  m["country"] = match ? Text(match->country) : wire::Value();
  m["iso"] = match && !match->iso.empty() ? Text(match->iso) : wire::Value();
  m["mcc_codes"] = wire::Value::Of(std::move(codes));
  return m;
}

}  // namespace service::tools
