// Each connection is one coroutine on a strand of one event loop (each loop
// run by one thread); a second one, its watchdog, cancels the socket when a
// deadline passes.

#include "service/http/connection.h"

namespace service::http {

Task<void> watch(std::shared_ptr<Conn> c) {
  while (c->open) {
    error_code ec;
    co_await c->watchdog.async_wait(into(ec));
    if (!c->open) break;
    if (c->deadline <= Clock::now()) {
      c->expired = true;
      c->deadline = Clock::time_point::max();
      error_code ignored;
      c->socket().cancel(ignored);
    }
    c->watchdog.expires_at(c->deadline);
  }
}

}  // namespace service::http
