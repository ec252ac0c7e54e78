#pragma once

// The few TCP calls of the fake service, on POSIX sockets or on Winsock
// (loopback_socket_posix.cpp, loopback_socket_windows.cpp). Every socket is
// on 127.0.0.1.

#include <cstddef>
#include <cstdint>

namespace testsupport::loopback {

// A socket: an int on POSIX, a SOCKET on Windows.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A TCP socket bound to 127.0.0.1 on a port the system picks, not listening:
// connections to it are refused. Sets `port`; kNoSocket on failure.
Socket Bind(int& port);

// A listening socket on 127.0.0.1; throws std::runtime_error on failure.
Socket Listen(int& port);

// The next connection, or kNoSocket; `retry` says whether the failure passes.
Socket Accept(Socket listener, bool& retry);

// Makes a blocked Accept on `listener` (on `port`) return for good.
void WakeAccept(Socket listener, int port);

// Makes blocked Send and Receive calls on a connection return.
void Interrupt(Socket s);

// Bytes sent or received, 0 at the end of the stream, below 0 on an error.
long Send(Socket s, const char* data, std::size_t size);
long Receive(Socket s, char* data, std::size_t size);

// Closes `s` after what was sent has left; with `reset`, with a TCP reset
// instead of a FIN.
void Close(Socket s, bool reset);

}  // namespace testsupport::loopback
