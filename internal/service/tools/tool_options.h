#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/cmdline.h"
#include "service/net/tool_settings.h"
#include "wire/error.h"

namespace service::tools {

using net::PublicResolver;
using net::ToolSettings;

// Reads one command-line option of the tools into `settings`. Returns
// nullopt when `name` is not a tool option, else the outcome: a failure
// names the option and what it expected. Any thread.
std::optional<wire::Expected<void>> ParseToolOption(std::string_view name, const std::string& value,
                                                    ToolSettings& settings);

// The tool options for the command line and its help, each with its default.
std::vector<cmdline::Option> ToolCommandLine();

// `pattern` with every "{domain}" replaced by `domain`.
std::string FillDomain(std::string_view pattern, std::string_view domain);

// The resolvers of a --resolvers file: one "ADDRESS[:PORT] | OPERATOR |
// REGION" a line; blank lines and lines starting with '#' are skipped.
// Fails naming the first line it cannot read (kInvalidInput).
wire::Expected<std::vector<PublicResolver>> ParseResolverList(std::string_view text);

}  // namespace service::tools
