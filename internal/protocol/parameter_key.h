#pragma once

#include <string_view>
#include <utility>

namespace protocol {

// The member name a tool's single input is sent under, for the tools that
// take it under a name of their own; every other tool takes "input".
inline constexpr std::string_view kDefaultParameterKey = "input";

inline constexpr std::pair<std::string_view, std::string_view> kParameterKeys[] = {
    {"mcc", "mcc"},
    {"spf", "domain"},
    {"cidr", "cidr"},
    {"dmarc", "domain"},
    {"dnsbl", "ip"},
    {"bin-iin", "bin"},
    {"mac-oui", "mac"},
    {"ssl-exam", "target"},
    {"decimal-ip", "ip"},
    {"dns-lookup", "domain"},
    {"url-deobfuscate", "url"},
    {"website-headers", "target"},
};

// The member name under which the tool with this ID expects its one input,
// chosen by exact, case-sensitive comparison of the whole ID. Never fails;
// any thread.
constexpr std::string_view ParameterKey(std::string_view toolID) {
  for (const auto& [id, key] : kParameterKeys)
    if (id == toolID) return key;
  return kDefaultParameterKey;
}

}  // namespace protocol
