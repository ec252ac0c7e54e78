#pragma once

#include <string_view>

#include "service/net/env.h"
#include "service/tools/net_names.h"
#include "wire/error.h"
#include "wire/object.h"

// The e-mail tools: each takes the one input text of its request and
// returns the reply's members, or an error whose message starts with the
// tool's ID. Any thread; all but email-header block on the network.
namespace service::tools {

wire::Expected<wire::Map> MxLookup(const Env& env, std::string_view input);
wire::Expected<wire::Map> Dkim(const Env& env, std::string_view input);
wire::Expected<wire::Map> Bimi(const Env& env, std::string_view input);
wire::Expected<wire::Map> MtaSts(const Env& env, std::string_view input);
wire::Expected<wire::Map> TlsRpt(const Env& env, std::string_view input);
wire::Expected<wire::Map> SmtpBanner(const Env& env, std::string_view input);
wire::Expected<wire::Map> SmtpStarttls(const Env& env, std::string_view input);
// Reads a pasted header block on the service alone: it looks nothing up and
// sends nothing anywhere; `env` is not used.
wire::Expected<wire::Map> EmailHeader(const Env& env, std::string_view input);

wire::Expected<wire::Map> Spf(const Env& env, std::string_view domain);
wire::Expected<wire::Map> Dmarc(const Env& env, std::string_view domain);

}  // namespace service::tools
