#include "service/options.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

#include "service/net/dns/resolver.h"

namespace service {
namespace {

template <class T>
bool parseNumber(std::string_view text, T& out, T min, T max) {
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || ptr != text.data() + text.size() || value < min || value > max) {
    return false;
  }
  out = value;
  return true;
}

}  // namespace

std::string Usage() {
  return "usage: velmora-service [options]\n"
         "\n"
         "Serves the Velmora diagnostics API under /api/v1.\n"
         "\n"
         "  --listen HOST:PORT    address to listen on (default 127.0.0.1:8081;\n"
         "                        port 0 picks a free port)\n"
         "  --token TEXT          require \"Authorization: Bearer TEXT\" on every request\n"
         "                        (default: the environment variable VELMORA_SERVICE_TOKEN)\n"
         "  --workers N           reports run at the same time (default 4)\n"
         "  --check-delay-ms N    pause per check so progress can be followed (default 150)\n"
         "  --dns-server HOST:PORT\n"
         "                        the resolver the network tools and checks ask, HOST an\n"
         "                        IP address (default: the system's resolvers)\n"
         "  --allow-private       FOR TESTS ONLY: let tools connect to loopback, private,\n"
         "                        link-local and other internal addresses\n"
         "  --ns-port N           FOR TESTS ONLY: ask a domain's name servers on port N\n"
         "                        instead of 53\n"
         "  --help                show this text\n";
}

wire::Expected<std::pair<std::string, int>> ParseListen(std::string_view text) {
  const auto bad = [&] {
    return wire::Fail("--listen: expected HOST:PORT, got \"" + std::string(text) + "\"");
  };
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return bad();
    }
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return bad();
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return bad();  // IPv6 needs brackets
  }
  int number = 0;
  if (host.empty() || !parseNumber(port, number, 0, 65535)) return bad();
  return std::pair{std::string(host), number};
}

wire::Expected<Options> ParseOptions(const std::vector<std::string>& args,
                                     std::optional<std::string> envToken) {
  Options options;
  if (envToken) options.config.token = *envToken;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const auto value = [&]() -> wire::Expected<std::string> {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) return wire::Fail(name + ": missing value");
      return args[++i];
    };
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--allow-private") {
      if (inlineValue) return wire::Fail("--allow-private takes no value");
      options.config.allowPrivate = true;
    } else if (name == "--dns-server") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (!net::dns::ParseServer(*v)) {
        return wire::Fail("--dns-server: expected HOST:PORT with HOST an IP address, got \"" + *v +
                          "\"");
      }
      options.config.dnsServer = *v;
    } else if (name == "--ns-port") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      int port = 0;
      if (!parseNumber(*v, port, 1, 65535)) {
        return wire::Fail("--ns-port: expected a port from 1 to 65535, got \"" + *v + "\"");
      }
      options.config.nsPort = port;
    } else if (name == "--listen") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      auto listen = ParseListen(*v);
      if (!listen) return std::unexpected(listen.error());
      options.config.host = listen->first;
      options.config.port = listen->second;
    } else if (name == "--token") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      options.config.token = *v;
    } else if (name == "--workers") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      std::size_t n = 0;
      if (!parseNumber<std::size_t>(*v, n, 1, 1024)) {
        return wire::Fail("--workers: expected a number from 1 to 1024, got \"" + *v + "\"");
      }
      options.config.workers = n;
    } else if (name == "--check-delay-ms") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      long long ms = 0;
      if (!parseNumber<long long>(*v, ms, 0, 60'000)) {
        return wire::Fail("--check-delay-ms: expected a number from 0 to 60000, got \"" + *v +
                          "\"");
      }
      options.config.checkDelay = std::chrono::milliseconds(ms);
    } else {
      return wire::Fail("unknown argument \"" + args[i] + "\" (see --help)");
    }
  }
  return options;
}

}  // namespace service
