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

// The text printed for --help, with every limit's default.
std::string Usage();

// Reads the options Usage lists (also in the --name=value form). `envToken`
// is the value of VELMORA_SERVICE_TOKEN when set; --token wins over it.
// Without --database the reports go to the SQLite file under the user's
// state directory (XDG_STATE_HOME, else HOME, read here).
// Fails with a message naming the bad argument; the message never holds the
// token, a database URI, nor the value of an option it does not know. Refuses a token that
// is empty, holds a control character or starts or ends with white space,
// and a listener on an address other than loopback without a token unless
// --no-token is given. Any thread.
wire::Expected<Options> ParseOptions(const std::vector<std::string>& args,
                                     std::optional<std::string> envToken);

// Splits "HOST:PORT" or "[V6HOST]:PORT"; HOST is an IP address or
// "localhost", the port 0 to 65535.
wire::Expected<std::pair<std::string, int>> ParseListen(std::string_view text);

// Whether `host` (as ParseListen gives it) is a loopback address.
bool IsLoopbackHost(std::string_view host);

}  // namespace service
