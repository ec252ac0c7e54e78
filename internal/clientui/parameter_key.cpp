#include "clientui/parameter_key.h"

#include <array>
#include <utility>

namespace clientui {

namespace {

using namespace std::string_view_literals;

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kKeys{{
    {"mcc"sv, "mcc"sv},
    {"spf"sv, "domain"sv},
    {"cidr"sv, "cidr"sv},
    {"dmarc"sv, "domain"sv},
    {"dnsbl"sv, "ip"sv},
    {"bin-iin"sv, "bin"sv},
    {"mac-oui"sv, "mac"sv},
    {"ssl-exam"sv, "target"sv},
    {"decimal-ip"sv, "ip"sv},
    {"dns-lookup"sv, "domain"sv},
    {"url-deobfuscate"sv, "url"sv},
    {"website-headers"sv, "target"sv},
}};

}  // namespace

std::string_view parameterKey(std::string_view toolID) {
  for (const auto& [id, key] : kKeys)
    if (id == toolID) return key;
  return "input"sv;
}

}  // namespace clientui
