// The ceiling the service's requests/s are compared against: an Asio server
// on as many threads as the service's event loops that answers every request
// head with a constant JSON body, parsing nothing. Prints its URL.
// clang-format off
// Asio 1.18's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#include <boost/asio.hpp>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "service/config.h"

namespace asio = boost::asio;
using Tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kReply =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}";

asio::awaitable<void> answer(Tcp::socket socket) {
  std::string buf;
  char chunk[4096];
  boost::system::error_code ec;
  while (true) {
    const std::size_t n = co_await socket.async_read_some(
        asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    buf.append(chunk, n);
    for (std::size_t end; (end = buf.find("\r\n\r\n")) != std::string::npos;) {
      buf.erase(0, end + 4);
      co_await asio::async_write(socket, asio::buffer(kReply),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
    }
  }
}

asio::awaitable<void> listen(Tcp::acceptor& acceptor) {
  while (true) {
    boost::system::error_code ec;
    Tcp::socket socket = co_await acceptor.async_accept(
        asio::make_strand(acceptor.get_executor()), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) continue;
    socket.set_option(Tcp::no_delay(true), ec);
    auto ex = socket.get_executor();
    asio::co_spawn(ex, answer(std::move(socket)), asio::detached);
  }
}

}  // namespace

int main() {
  const std::size_t threads = service::Config{}.httpThreads;
  asio::io_context ioc(static_cast<int>(threads));
  Tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  std::printf("listening on http://127.0.0.1:%d\n", acceptor.local_endpoint().port());
  std::fflush(stdout);
  asio::co_spawn(ioc, listen(acceptor), asio::detached);
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < threads; ++i) pool.emplace_back([&] { ioc.run(); });
  for (auto& t : pool) t.join();
}
