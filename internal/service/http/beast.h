#pragma once

// Boost.Asio and Boost.Beast, for the server's files (through beast_base.h)
// and the fuzz entry point of the parser. GCC 12 finds
// -Wmaybe-uninitialized false positives in Beast's parser (a boost::optional
// it fills before reading) once that is inlined into our code, and reports
// them at our call sites although the headers are system headers; they are
// silenced for these headers only.
// clang-format off
// Asio 1.18's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>
// clang-format on

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
