#include "service/options.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <system_error>
#include <utility>

#include "cmdline/cmdline.h"
#include "service/database_choice.h"
#include "service/net/dns/resolver.h"
#include "service/net/egress/address.h"
#include "service/tools/consent.h"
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

// What the options have set so far.
struct Reading {
  Options& options;
  Config& c;
  bool tokenOption = false;
  bool databaseGiven = false;
};

using Handler = std::function<wire::Expected<void>(Reading&, const std::string& value)>;

// One option: how the command line and --help show it, and what it sets.
struct Entry {
  cmdline::Option option;
  Handler read;
};

// Reads a whole number from `min` to `max` into the field `out` points at.
template <class T>
Handler number(const std::string& name, T* (*field)(Reading&), T min, T max) {
  return [=](Reading& r, const std::string& v) -> wire::Expected<void> {
    if (!parseNumber<T>(v, *field(r), min, max)) {
      return wire::Fail(name + ": expected a number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", got \"" + v + "\"");
    }
    return {};
  };
}

Handler millis(const std::string& name, std::chrono::milliseconds* (*field)(Reading&),
               long long min, long long max) {
  return [=](Reading& r, const std::string& v) -> wire::Expected<void> {
    long long n = 0;
    if (!parseNumber(v, n, min, max)) {
      return wire::Fail(name + ": expected a number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", got \"" + v + "\"");
    }
    *field(r) = std::chrono::milliseconds(n);
    return {};
  };
}

Handler flag(bool* (*field)(Reading&)) {
  return [=](Reading& r, const std::string&) -> wire::Expected<void> {
    *field(r) = true;
    return {};
  };
}

// The service's options in the order --help lists them, in three groups:
// the service, its limits, and the test seams; the tools' own follow. A
// data table, one piece.
std::vector<std::vector<Entry>> entries() {
  const HttpLimits d;
  const Config d2;
  std::vector<Entry> main{
      {{"--listen", "", "HOST:PORT",
        "address to listen on, HOST an IP address or localhost\n(default 127.0.0.1:8081; port 0 "
        "picks a free port)"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         auto listen = ParseListen(v);
         if (!listen) return std::unexpected(listen.error());
         r.c.host = listen->first;
         r.c.port = listen->second;
         return {};
       }},
      {{"--token", "", "TEXT",
        "require \"Authorization: Bearer TEXT\" on every request\n(default: the environment "
        "variable VELMORA_SERVICE_TOKEN)"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (const std::string why = tokenProblem(v); !why.empty()) {
           return wire::Fail("--token: the token " + why);
         }
         r.c.token = v;
         r.tokenOption = true;
         return {};
       }},
      {{"--no-token", "", "",
        "serve without a token on an address other than loopback\n(anyone who can reach it may "
        "run audits and tools)"},
       flag([](Reading& r) { return &r.c.noToken; })},
      {{"--allow-host", "", "NAME",
        "also accept NAME in the Host and Origin headers (repeatable;\nalways accepted: the "
        "listen address, localhost, 127.0.0.1, [::1])"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (!validHostName(v)) {
           return wire::Fail(
               "--allow-host: expected a host name or IP address without a port, got \"" + v +
               "\"");
         }
         r.c.allowHosts.push_back(text::AsciiLower(v));
         return {};
       }},
      {{"--tls-cert", "", "FILE", "serve HTTPS with this PEM certificate (chain) ..."},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (v.empty()) return wire::Fail("--tls-cert: expected a file name");
         r.c.tlsCert = v;
         return {};
       }},
      {{"--tls-key", "", "FILE", "... and this PEM private key"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (v.empty()) return wire::Fail("--tls-key: expected a file name");
         r.c.tlsKey = v;
         return {};
       }},
      {{"--database", "", "WHERE",
        "where reports are kept: sqlite:PATH (the default is\n$XDG_STATE_HOME/velmora/service.db, "
        "else\n~/.local/state/velmora/service.db), postgresql://... (a\ndatabase that several "
        "instances share) or memory (lost\nwhen the service stops)"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         // Only the forms: a PostgreSQL URI may hold a password.
         if (!ParseDatabase(v)) {
           return wire::Fail(
               "--database: expected memory, sqlite:PATH or postgresql://... (the value given is "
               "not shown: it may hold a password)");
         }
         r.c.database = v;
         r.databaseGiven = true;
         return {};
       }},
      {{"--access-log", "", "FILE|-|off",
        "append a line per request to FILE, standard output (-) or\nnowhere (off) (default: "
        "standard error)"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (v.empty()) return wire::Fail("--access-log: expected a file name, - or off");
         r.c.accessLog = v;
         return {};
       }},
      {{"--keep-reports", "", "N",
        "keep at most N reports, deleting the oldest finished ones\n(default " +
            num(d2.keepReports) + "; with N queued or running, new ones get 503)"},
       number<std::size_t>(
           "--keep-reports", [](Reading& r) { return &r.c.keepReports; }, 1, 100'000'000)},
      {{"--keep-days", "", "D",
        "delete finished reports older than D days (default " + std::to_string(d2.keepDays) + ")"},
       number<int>(
           "--keep-days", [](Reading& r) { return &r.c.keepDays; }, 1, 36'500)},
      {{"--lease-ms", "", "N",
        "a running report's claim lasts N ms unless its instance\nrenews it; then another "
        "instance runs it again (default " +
            ms(d2.lease) + ")"},
       millis(
           "--lease-ms", [](Reading& r) { return &r.c.lease; }, 100, 3'600'000)},
      {{"--workers", "", "N", "reports run at the same time (default 4)"},
       number<std::size_t>(
           "--workers", [](Reading& r) { return &r.c.workers; }, 1, 1024)},
      {{"--http-threads", "", "N",
        "event loops serving the connections (default: one per\ncore, from 2 to 8; here " +
            num(DefaultHttpThreads()) + ")"},
       number<std::size_t>(
           "--http-threads", [](Reading& r) { return &r.c.httpThreads; }, 1, 256)},
      {{"--check-delay-ms", "", "N", "pause per check so progress can be followed (default 150)"},
       millis(
           "--check-delay-ms", [](Reading& r) { return &r.c.checkDelay; }, 0, 60'000)},
      {{std::string(tools::kConsentOption), "", "",
        "consent, for every run, to the tools whose traffic the\ntarget's operator could take "
        "for an attack (port-scan,\nzone-transfer, open-resolver); without it each run needs\n"
        "\"consent\": true, and the catalog lists them as\nneeds-consent"},
       flag([](Reading& r) { return &r.c.allowIntrusiveTools; })},
      {{"--dns-server", "", "HOST:PORT",
        "the resolver the network tools and checks ask, HOST an\nIP address (default: the "
        "system's resolvers)"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         if (!net::dns::ParseServer(v)) {
           return wire::Fail("--dns-server: expected HOST:PORT with HOST an IP address, got \"" +
                             v + "\"");
         }
         r.c.dnsServer = v;
         return {};
       }},
      {{"--help", "-h", "", "show this text"}, flag([](Reading& r) { return &r.options.help; })},
  };
  std::vector<Entry> limits{
      {{"--max-header-bytes", "", "N",
        "request line and headers, bytes (default " + num(d.maxHeaderBytes) + "; 431)"},
       number<std::size_t>(
           "--max-header-bytes", [](Reading& r) { return &r.c.limits.maxHeaderBytes; }, 256,
           1024 * 1024)},
      {{"--max-header-lines", "", "N",
        "request line and headers, lines (default " + num(d.maxHeaderLines) + "; 431)"},
       number<std::size_t>(
           "--max-header-lines", [](Reading& r) { return &r.c.limits.maxHeaderLines; }, 2, 10'000)},
      {{"--max-body-bytes", "", "N",
        "request body, chunked or not (default " + num(d.maxBodyBytes) + "; 413)"},
       number<std::size_t>(
           "--max-body-bytes", [](Reading& r) { return &r.c.limits.maxBodyBytes; }, 0,
           1024 * 1024 * 1024)},
      {{"--request-timeout-ms", "", "N",
        "a whole request from its first byte (default " + ms(d.requestTimeout) + "; 408)"},
       millis(
           "--request-timeout-ms", [](Reading& r) { return &r.c.limits.requestTimeout; }, 10,
           3'600'000)},
      {{"--idle-timeout-ms", "", "N",
        "close a kept-alive connection idle this long (default " + ms(d.idleTimeout) + ")"},
       millis(
           "--idle-timeout-ms", [](Reading& r) { return &r.c.limits.idleTimeout; }, 10, 3'600'000)},
      {{"--max-connections", "", "N",
        "open connections in all (default " + num(d.maxConnections) + ")"},
       number<std::size_t>(
           "--max-connections", [](Reading& r) { return &r.c.limits.maxConnections; }, 1,
           1'000'000)},
      {{"--max-connections-per-peer", "", "N",
        "open connections from one address (default " + num(d.maxConnectionsPerPeer) + ")"},
       number<std::size_t>(
           "--max-connections-per-peer",
           [](Reading& r) { return &r.c.limits.maxConnectionsPerPeer; }, 1, 1'000'000)},
      {{"--max-tool-runs-per-peer", "", "N",
        "network tool runs from one address at once (default " + num(d.maxToolRunsPerPeer) +
            "; 503)"},
       number<std::size_t>(
           "--max-tool-runs-per-peer", [](Reading& r) { return &r.c.limits.maxToolRunsPerPeer; }, 1,
           100'000)},
      {{"--max-queued-tool-runs", "", "N",
        "network tool runs waiting for a thread (default " + num(d.maxQueuedToolRuns) + "; 503)"},
       number<std::size_t>(
           "--max-queued-tool-runs", [](Reading& r) { return &r.c.limits.maxQueuedToolRuns; }, 0,
           1'000'000)},
  };
  std::vector<Entry> seams{
      {{"--allow-private", "", "",
        "FOR TESTS ONLY: let tools connect to loopback, private,\nlink-local and other internal "
        "addresses"},
       flag([](Reading& r) { return &r.c.allowPrivate; })},
      {{"--ns-port", "", "N",
        "FOR TESTS ONLY: ask a domain's name servers on port N\ninstead of 53"},
       [](Reading& r, const std::string& v) -> wire::Expected<void> {
         int port = 0;
         if (!parseNumber(v, port, 1, 65535)) {
           return wire::Fail("--ns-port: expected a port from 1 to 65535, got \"" + v + "\"");
         }
         r.c.nsPort = port;
         return {};
       }},
  };
  std::vector<Entry> toolEntries;
  for (cmdline::Option& o : tools::ToolCommandLine()) {
    const std::string name = o.name;
    toolEntries.push_back(
        {std::move(o), [name](Reading& r, const std::string& v) {
           return tools::ParseToolOption(name, v, r.c.tools).value_or(wire::Expected<void>{});
         }});
  }
  return {std::move(main), std::move(limits), std::move(seams), std::move(toolEntries)};
}

// The captions of the groups of entries().
constexpr const char* kCaptions[] = {
    "", "Limits (a request past one is refused with its status and a JSON error):", "",
    "Where the tools look things up (public services are defaults only):"};

std::vector<cmdline::Group> groupsOf(const std::vector<std::vector<Entry>>& all) {
  std::vector<cmdline::Group> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    cmdline::Group g{kCaptions[i], {}};
    for (const Entry& e : all[i]) g.options.push_back(e.option);
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace

std::string Usage() {
  return "usage: velmora-service [options]\n"
         "\n"
         "Serves the Velmora diagnostics API under /api/v1.\n"
         "\n" +
         cmdline::Help(groupsOf(entries()));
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
  const auto all = entries();
  auto words = cmdline::Read(args, groupsOf(all));
  if (!words) {
    return wire::Fail(words.error().name +
                      (words.error().missingValue ? ": missing value" : " takes no value"));
  }
  Reading reading{options, c};
  for (const cmdline::Word& w : *words) {
    if (w.name.empty()) {
      return wire::Fail("unexpected argument " + std::to_string(w.position) +
                        " (not an option; its text is not shown; see --help)");
    }
    if (!w.known) return wire::Fail("unknown option \"" + w.name + "\" (see --help)");
    for (const auto& group : all) {
      for (const Entry& e : group) {
        if (e.option.name != w.name) continue;
        if (auto read = e.read(reading, w.value.value_or("")); !read) {
          return std::unexpected(read.error());
        }
      }
    }
  }
  const bool tokenOption = reading.tokenOption;
  const bool databaseGiven = reading.databaseGiven;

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
