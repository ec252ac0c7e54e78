#pragma once

#include <string_view>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// The web tools. Each takes a URL or a host name (https:// is assumed),
// fetches through the egress filter with libcurl (no cookies kept) and
// returns the reply's members, or an error that starts with the tool's ID:
// kInvalidInput for bad input, kRefused from the egress filter, the
// transfer's error otherwise. Any thread; they block on the network.
wire::Expected<wire::Map> HttpRedirects(const Env& env, std::string_view input);
wire::Expected<wire::Map> HstsPreload(const Env& env, std::string_view input);
wire::Expected<wire::Map> SecurityTxt(const Env& env, std::string_view input);
wire::Expected<wire::Map> CertTransparency(const Env& env, std::string_view input);
wire::Expected<wire::Map> HttpVersions(const Env& env, std::string_view input);
wire::Expected<wire::Map> CookieAudit(const Env& env, std::string_view input);
wire::Expected<wire::Map> CorsCheck(const Env& env, std::string_view input);
wire::Expected<wire::Map> RobotsTxt(const Env& env, std::string_view input);

wire::Expected<wire::Map> SslExam(const Env& env, std::string_view target);
wire::Expected<wire::Map> WebsiteHeaders(const Env& env, std::string_view target);

}  // namespace service::tools
