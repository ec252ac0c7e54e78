#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/config.h"
#include "wire/error.h"

namespace service {

// What the command line asks for.
struct Options {
  Config config;
  bool help = false;
};

// The text printed for --help.
std::string Usage();

// Reads --listen HOST:PORT, --token TEXT, --workers N, --check-delay-ms N,
// --dns-server HOST:PORT, --allow-private, --ns-port N and --help (also in
// the --name=value form). `envToken` is the value of
// VELMORA_SERVICE_TOKEN when set; --token wins over it. Fails with a message
// naming the bad argument. Any thread.
wire::Expected<Options> ParseOptions(const std::vector<std::string>& args,
                                     std::optional<std::string> envToken);

// Splits "HOST:PORT" or "[V6HOST]:PORT"; the port must be 0 to 65535.
wire::Expected<std::pair<std::string, int>> ParseListen(std::string_view text);

}  // namespace service
