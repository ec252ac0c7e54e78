#include "service/options.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>

#include "service/database_choice.h"
#include "service/net/dns/resolver.h"
#include "service/net/egress/address.h"
#include "service/tools/tool_options.h"
#include "text/ascii_case.h"
#include "text/ascii_class.h"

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

std::string num(std::size_t n) { return std::to_string(n); }
std::string ms(std::chrono::milliseconds d) { return std::to_string(d.count()); }

// Why a token cannot serve, or "" when it can. The token itself is never
// part of the text.
std::string tokenProblem(std::string_view token) {
  if (token.empty()) return "is empty (leave the option out to run without a token)";
  for (std::size_t i = 0; i < token.size(); ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c < 0x20 || c == 0x7F) {
      return "holds a control character at byte " + std::to_string(i + 1) +
             ", which no Authorization header can carry";
    }
  }
  if (token.front() == ' ' || token.back() == ' ') {
    return "starts or ends with a space, which no client can send exactly";
  }
  return "";
}

// An --allow-host NAME: a host name or IP address without a port.
bool validHostName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  if (name.front() == '[') return name.back() == ']' && net::egress::Address::Parse(name);
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = text::IsAsciiAlnum(ch) || c == '-' || c == '.' || c == '_' || c >= 0x80;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string Usage() {
  const HttpLimits d;
  const Config d2;
  return "usage: velmora-service [options]\n"
         "\n"
         "Serves the Velmora diagnostics API under /api/v1.\n"
         "\n"
         "  --listen HOST:PORT    address to listen on, HOST an IP address or localhost\n"
         "                        (default 127.0.0.1:8081; port 0 picks a free port)\n"
         "  --token TEXT          require \"Authorization: Bearer TEXT\" on every request\n"
         "                        (default: the environment variable VELMORA_SERVICE_TOKEN)\n"
         "  --no-token            serve without a token on an address other than loopback\n"
         "                        (anyone who can reach it may run audits and tools)\n"
         "  --allow-host NAME     also accept NAME in the Host and Origin headers (repeatable;\n"
         "                        always accepted: the listen address, localhost, 127.0.0.1, "
         "[::1])\n"
         "  --tls-cert FILE       serve HTTPS with this PEM certificate (chain) ...\n"
         "  --tls-key FILE        ... and this PEM private key\n"
         "  --database WHERE      where reports are kept: sqlite:PATH (the default is\n"
         "                        $XDG_STATE_HOME/velmora/service.db, else\n"
         "                        ~/.local/state/velmora/service.db), postgresql://... (a\n"
         "                        database that several instances share) or memory (lost\n"
         "                        when the service stops)\n"
         "  --keep-reports N      keep at most N reports, deleting the oldest finished ones\n"
         "                        (default " +
         num(d2.keepReports) +
         "; with N queued or running, new ones get 503)\n"
         "  --keep-days D         delete finished reports older than D days (default " +
         std::to_string(d2.keepDays) +
         ")\n"
         "  --lease-ms N          a running report's claim lasts N ms unless its instance\n"
         "                        renews it; then another instance runs it again (default " +
         ms(d2.lease) +
         ")\n"
         "  --workers N           reports run at the same time (default 4)\n"
         "  --http-threads N      event loops serving the connections (default: one per\n"
         "                        core, from 2 to 8; here " +
         num(DefaultHttpThreads()) +
         ")\n"
         "  --check-delay-ms N    pause per check so progress can be followed (default 150)\n"
         "  --dns-server HOST:PORT\n"
         "                        the resolver the network tools and checks ask, HOST an\n"
         "                        IP address (default: the system's resolvers)\n"
         "\n"
         "Limits (a request past one is refused with its status and a JSON error):\n"
         "  --max-header-bytes N  request line and headers, bytes (default " +
         num(d.maxHeaderBytes) +
         "; 431)\n"
         "  --max-header-lines N  request line and headers, lines (default " +
         num(d.maxHeaderLines) +
         "; 431)\n"
         "  --max-body-bytes N    request body, chunked or not (default " +
         num(d.maxBodyBytes) +
         "; 413)\n"
         "  --request-timeout-ms N\n"
         "                        a whole request from its first byte (default " +
         ms(d.requestTimeout) +
         "; 408)\n"
         "  --idle-timeout-ms N   close a kept-alive connection idle this long (default " +
         ms(d.idleTimeout) +
         ")\n"
         "  --max-connections N   open connections in all (default " +
         num(d.maxConnections) +
         ")\n"
         "  --max-connections-per-peer N\n"
         "                        open connections from one address (default " +
         num(d.maxConnectionsPerPeer) +
         ")\n"
         "\n"
         "  --allow-private       FOR TESTS ONLY: let tools connect to loopback, private,\n"
         "                        link-local and other internal addresses\n"
         "  --ns-port N           FOR TESTS ONLY: ask a domain's name servers on port N\n"
         "                        instead of 53\n" +
         tools::ToolOptionsUsage() + "  --help                show this text\n";
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost") return true;
  const auto a = net::egress::Address::Parse(host);
  if (!a) return false;
  const auto range = net::egress::RefusedRange(*a);
  return range && range->starts_with("loopback");
}

wire::Expected<std::pair<std::string, int>> ParseListen(std::string_view text) {
  const auto bad = [&] {
    return wire::Fail("--listen: expected HOST:PORT with HOST an IP address or localhost, got \"" +
                      std::string(text) + "\"");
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
    if (host.find(':') == std::string_view::npos) return bad();  // brackets are for IPv6
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return bad();
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return bad();  // IPv6 needs brackets
  }
  int number = 0;
  if (host.empty() || !parseNumber(port, number, 0, 65535)) return bad();
  if (host != "localhost" && !net::egress::Address::Parse(host)) return bad();
  return std::pair{std::string(host), number};
}

wire::Expected<Options> ParseOptions(const std::vector<std::string>& args,
                                     std::optional<std::string> envToken) {
  Options options;
  Config& c = options.config;
  if (envToken) {
    if (const std::string why = tokenProblem(*envToken); !why.empty()) {
      return wire::Fail("VELMORA_SERVICE_TOKEN " + why);
    }
    c.token = *envToken;
  }
  bool tokenOption = false;
  bool databaseGiven = false;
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
    // Reads a number option into `out`.
    const auto number = [&]<class T>(T& out, T min, T max) -> wire::Expected<void> {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (!parseNumber<T>(*v, out, min, max)) {
        return wire::Fail(name + ": expected a number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", got \"" + *v + "\"");
      }
      return {};
    };
    const auto millis = [&](std::chrono::milliseconds& out, long long min,
                            long long max) -> wire::Expected<void> {
      long long n = 0;
      if (auto r = number(n, min, max); !r) return r;
      out = std::chrono::milliseconds(n);
      return {};
    };
    const auto flag = [&](bool& out) -> wire::Expected<void> {
      if (inlineValue) return wire::Fail(name + " takes no value");
      out = true;
      return {};
    };
    wire::Expected<void> read;
    HttpLimits& l = c.limits;
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--allow-private") {
      read = flag(c.allowPrivate);
    } else if (name == "--no-token") {
      read = flag(c.noToken);
    } else if (name == "--dns-server") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (!net::dns::ParseServer(*v)) {
        return wire::Fail("--dns-server: expected HOST:PORT with HOST an IP address, got \"" + *v +
                          "\"");
      }
      c.dnsServer = *v;
    } else if (name == "--ns-port") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      int port = 0;
      if (!parseNumber(*v, port, 1, 65535)) {
        return wire::Fail("--ns-port: expected a port from 1 to 65535, got \"" + *v + "\"");
      }
      c.nsPort = port;
    } else if (name == "--listen") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      auto listen = ParseListen(*v);
      if (!listen) return std::unexpected(listen.error());
      c.host = listen->first;
      c.port = listen->second;
    } else if (name == "--token") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (const std::string why = tokenProblem(*v); !why.empty()) {
        return wire::Fail("--token: the token " + why);
      }
      c.token = *v;
      tokenOption = true;
    } else if (name == "--allow-host") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (!validHostName(*v)) {
        return wire::Fail(
            "--allow-host: expected a host name or IP address without a port, got \"" + *v + "\"");
      }
      c.allowHosts.push_back(text::AsciiLower(*v));
    } else if (name == "--tls-cert" || name == "--tls-key") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      if (v->empty()) return wire::Fail(name + ": expected a file name");
      (name == "--tls-cert" ? c.tlsCert : c.tlsKey) = *v;
    } else if (name == "--database") {
      auto v = value();
      if (!v) return std::unexpected(v.error());
      // Only the forms: a PostgreSQL URI may hold a password.
      if (!ParseDatabase(*v)) {
        return wire::Fail(
            "--database: expected memory, sqlite:PATH or postgresql://... (the value given is "
            "not shown: it may hold a password)");
      }
      c.database = *v;
      databaseGiven = true;
    } else if (name == "--keep-reports") {
      read = number(c.keepReports, std::size_t{1}, std::size_t{100'000'000});
    } else if (name == "--keep-days") {
      read = number(c.keepDays, 1, 36'500);
    } else if (name == "--lease-ms") {
      read = millis(c.lease, 100, 3'600'000);
    } else if (name == "--workers") {
      read = number(c.workers, std::size_t{1}, std::size_t{1024});
    } else if (name == "--http-threads") {
      read = number(c.httpThreads, std::size_t{1}, std::size_t{256});
    } else if (name == "--check-delay-ms") {
      read = millis(c.checkDelay, 0, 60'000);
    } else if (name == "--max-header-bytes") {
      read = number(l.maxHeaderBytes, std::size_t{256}, std::size_t{1024 * 1024});
    } else if (name == "--max-header-lines") {
      read = number(l.maxHeaderLines, std::size_t{2}, std::size_t{10'000});
    } else if (name == "--max-body-bytes") {
      read = number(l.maxBodyBytes, std::size_t{0}, std::size_t{1024 * 1024 * 1024});
    } else if (name == "--request-timeout-ms") {
      read = millis(l.requestTimeout, 10, 3'600'000);
    } else if (name == "--idle-timeout-ms") {
      read = millis(l.idleTimeout, 10, 3'600'000);
    } else if (name == "--max-connections") {
      read = number(l.maxConnections, std::size_t{1}, std::size_t{1'000'000});
    } else if (name == "--max-connections-per-peer") {
      read = number(l.maxConnectionsPerPeer, std::size_t{1}, std::size_t{1'000'000});
    } else if (auto tool = tools::ParseToolOption(name, value, c.tools)) {
      read = *tool;
    } else if (name.starts_with("-")) {
      // Only the name: a mistyped option's value may be a secret.
      return wire::Fail("unknown option \"" + name + "\" (see --help)");
    } else {
      return wire::Fail("unexpected argument " + std::to_string(i + 1) +
                        " (not an option; its text is not shown; see --help)");
    }
    if (!read) return std::unexpected(read.error());
  }

  if (!databaseGiven && !options.help) {
    auto fallback = DefaultDatabase(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (!fallback) {
      return wire::Fail(
          "no place for the report database: neither XDG_STATE_HOME nor HOME is an absolute "
          "path; give --database sqlite:PATH (or memory)");
    }
    c.database = std::move(*fallback);
  }
  if (c.tlsCert.empty() != c.tlsKey.empty()) {
    return wire::Fail("--tls-cert and --tls-key go together: give both files, or neither");
  }
  if (c.noToken && !c.token.empty()) {
    return wire::Fail(std::string(tokenOption ? "--token" : "VELMORA_SERVICE_TOKEN") +
                      " and --no-token contradict each other: give one of them");
  }
  if (c.token.empty() && !c.noToken && !IsLoopbackHost(c.host)) {
    return wire::Fail("--listen " + c.host +
                      " is not a loopback address: without a token, anyone who can reach it "
                      "could run audits and tools through this service. Set --token (or "
                      "VELMORA_SERVICE_TOKEN), or give --no-token to serve without one anyway");
  }
  return options;
}

}  // namespace service
