// The only file that includes the HTTP library.
#include "service/http/service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "libcurl/init.h"
#include "service/auth/bearer.h"
#include "service/http/api.h"
#include "service/net/env.h"
#include "service/reports/event_stream.h"
#include "service/reports/runner.h"
#include "service/reports/store.h"
#include "text/control.h"
#include "wire/time.h"

namespace service::http {
namespace {

constexpr std::size_t kMaxBody = 1024 * 1024;
// The library listens with a backlog of 5; bursts of new connections (many
// streams opening at once) would wait for SYN retries.
constexpr int kListenBacklog = 1024;
constexpr std::size_t kKeepAliveRequests = 10'000;

// Gives access to the listening socket to raise its backlog.
class Server : public httplib::Server {
 public:
  void RaiseBacklog(int backlog) { ::listen(svr_sock_, backlog); }
};

// Set by the pre-routing handler, read by the logger: both run on the
// thread that serves the request.
thread_local std::chrono::steady_clock::time_point requestStart;

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, "application/json");
}

// The network tools' and checks' environment, as the configuration asks.
// Fails when the resolver cannot be set up.
wire::Expected<std::shared_ptr<const net::Env>> makeEnv(const Config& c) {
  auto resolver = net::dns::Resolver::New(
      {.server = c.dnsServer, .timeout = c.dnsTimeout, .tries = c.dnsTries});
  if (!resolver) return std::unexpected(wire::Wrap("DNS: ", resolver.error()));
  auto env = std::make_shared<net::Env>(net::Env{.resolver = std::move(*resolver)});
  env->egress.allowPrivate = c.allowPrivate;
  env->authoritativePort = static_cast<std::uint16_t>(c.nsPort);
  env->lookupBudget = c.dnsBudget;
  env->silentLimit = c.dnsSilentLimit;
  return env;
}

}  // namespace

struct Service::Impl {
  explicit Impl(Config c)
      : config(std::move(c)),
        env((libcurl::Init(), makeEnv(config))),
        store(config.maxReports),
        runner(config.workers, config.checkDelay),
        api(store, runner, env ? *env : nullptr) {}

  void routes();

  Config config;
  wire::Expected<std::shared_ptr<const net::Env>> env;
  reports::Store store;
  reports::Runner runner;
  Api api;
  Server server;
  std::thread listener;
  std::mutex logMu;
  std::atomic<int> port{0};
  std::once_flag stopped;
  bool started = false;
};

void Service::Impl::routes() {
  server.new_task_queue = [n = config.httpThreads] { return new httplib::ThreadPool(n); };
  // The library's default adds SO_REUSEPORT, which lets a second service bind
  // the same address and silently take half of the connections.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Headers and body go out in separate writes; with Nagle's algorithm the
  // body would wait for the client's delayed ACK (about 40 ms per reply).
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.set_payload_max_length(kMaxBody);

  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    requestStart = std::chrono::steady_clock::now();
    // Every reply is made afresh, so a Range header is not honoured: the
    // library would cut a JSON body short under "200 OK" and send the event
    // stream as "206" with a multipart type. The request object itself is
    // not const; the library only hands it on as const.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!auth::Authorized(req.get_header_value("Authorization"), config.token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      send(res, ErrorReply(401, "missing or wrong bearer token"));
      return httplib::Server::HandlerResponse::Handled;
    }
    // The library would inflate a compressed body whole before the size
    // limit applies: a small gzip body could take gigabytes. No client of
    // this service compresses its requests.
    if (const std::string encoding = req.get_header_value("Content-Encoding");
        !encoding.empty() && encoding != "identity") {
      send(res, ErrorReply(415, "compressed request bodies are not accepted (Content-Encoding: " +
                                    encoding + ")"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/api/v1/health",
             [this](const httplib::Request&, httplib::Response& res) { send(res, api.Health()); });
  server.Get("/api/v1/tools",
             [this](const httplib::Request&, httplib::Response& res) { send(res, api.Tools()); });
  server.Post(R"(/api/v1/tools/([^/]+)/run)",
              [this](const httplib::Request& req, httplib::Response& res) {
                send(res, api.RunTool(req.matches[1].str(), req.body));
              });
  server.Post("/api/v1/reports", [this](const httplib::Request& req, httplib::Response& res) {
    send(res, api.CreateReport(req.body));
  });
  server.Get(R"(/api/v1/reports/([^/]+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               send(res, api.GetReport(req.matches[1].str()));
             });
  server.Post(R"(/api/v1/reports/([^/]+)/cancel)",
              [this](const httplib::Request& req, httplib::Response& res) {
                send(res, api.CancelReport(req.matches[1].str()));
              });
  server.Get(R"(/api/v1/reports/([^/]+)/events)",
             [this](const httplib::Request& req, httplib::Response& res) {
               auto report = api.FindReport(req.matches[1].str());
               if (!report) {
                 send(res, ErrorReply(404, "unknown report \"" + req.matches[1].str() + "\""));
                 return;
               }
               res.set_header("Cache-Control", "no-cache");
               res.set_chunked_content_provider(
                   "text/event-stream",
                   [report, keepAlive = config.keepAlive](std::size_t, httplib::DataSink& sink) {
                     reports::StreamEvents(*report, keepAlive, [&sink](std::string_view bytes) {
                       return sink.write(bytes.data(), bytes.size());
                     });
                     sink.done();
                     return true;
                   });
             });

  // Replies the library makes itself (no route, body too large) get a JSON body too.
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string message = "request refused (status " + std::to_string(res.status) + ")";
    if (res.status == 404) message = "no such endpoint: " + req.method + " " + req.path;
    if (res.status == 413)
      message = "request body larger than " + std::to_string(kMaxBody) + " bytes";
    if (res.status == 400) message = "malformed HTTP request";
    send(res, ErrorReply(res.status, message));
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send(res, ErrorReply(500, "internal error"));
      });

  if (config.logRequests) {
    // The path only: neither the query nor any header (the token) is written.
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - requestStart)
                          .count();
      const std::string when = wire::Time::NowUTC().Format();
      std::lock_guard lock(logMu);
      // Control characters of the path (a decoded %0A, say) are written as
      // \xhh, so a request cannot forge a line of the log.
      std::fprintf(stderr, "%s %s %s %d %lld.%03lldms\n", when.c_str(), req.method.c_str(),
                   text::EscapeControls(req.path).c_str(), res.status,
                   static_cast<long long>(us / 1000), static_cast<long long>(us % 1000));
    });
  }
}

Service::Service(Config config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Service::~Service() { Stop(); }

wire::Expected<int> Service::Start() {
  Impl& s = *impl_;
  if (s.started) return wire::Fail("the service is already started");
  if (!s.env) return std::unexpected(s.env.error());
  s.routes();
  const std::string where = s.config.host + ":" + std::to_string(s.config.port);
  int port = s.config.port;
  errno = 0;
  if (port == 0) {
    port = s.server.bind_to_any_port(s.config.host);
    if (port <= 0) port = -1;
  } else if (!s.server.bind_to_port(s.config.host, port)) {
    port = -1;
  }
  if (port < 0) {
    const int err = errno;
    return wire::Fail("cannot listen on " + where +
                      (err ? std::string(": ") + std::strerror(err) : ""));
  }
  s.server.RaiseBacklog(kListenBacklog);
  s.port = port;
  s.started = true;
  s.listener = std::thread([&s] { s.server.listen_after_bind(); });
  // Stop must not run before the accept loop does, or the loop would never end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!s.server.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return port;
}

void Service::Stop() {
  Impl& s = *impl_;
  std::call_once(s.stopped, [&s] {
    s.store.Close();  // ends the event streams that hold server threads
    if (s.started) {
      s.server.stop();
      if (s.listener.joinable()) s.listener.join();
    }
    s.runner.Stop();
  });
}

int Service::port() const { return impl_->port; }

}  // namespace service::http
