#include "service/net/tool_settings.h"

namespace service::net {

std::vector<PublicResolver> DefaultPublicResolvers() {
  return {
      {"1.1.1.1", "Cloudflare", "global anycast"},
      {"8.8.8.8", "Google Public DNS", "global anycast"},
      {"9.9.9.9", "Quad9", "global anycast, Switzerland"},
      {"208.67.222.222", "Cisco OpenDNS", "global anycast, United States"},
      {"84.200.69.80", "DNS.WATCH", "Germany"},
      {"149.112.121.10", "CIRA Canadian Shield", "Canada"},
      {"77.88.8.8", "Yandex DNS", "Russia"},
      {"223.5.5.5", "AliDNS", "China"},
      {"168.126.63.1", "KT", "South Korea"},
  };
}

std::vector<std::string> DefaultDkimSelectors() {
  return {"default", "dkim", "mail", "selector1", "selector2",  "google",       "k1", "k2",
          "s1",      "s2",   "key1", "key2",      "smtp",       "email",        "mx", "fm1",
          "fm2",     "fm3",  "zoho", "mandrill",  "protonmail", "everlytickey1"};
}

}  // namespace service::net
