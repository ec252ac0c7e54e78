#pragma once

// The HTTP library's names as the server's files use them: Boost.Beast on
// Boost.Asio, with C++20 coroutines. Only the server's own files include it.

#include <chrono>
#include <string_view>

#include "service/http/beast.h"

namespace service::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using Tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
template <class T = void>
using Task = asio::awaitable<T>;

// Completion token: errors come back in `ec`, never as exceptions.
inline auto into(error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

inline std::string_view view(const beast::flat_buffer& b) {
  const auto d = b.data();
  return {static_cast<const char*>(d.data()), d.size()};
}

}  // namespace service::http
