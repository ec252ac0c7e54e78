#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/loopback_socket.h"

namespace testsupport::loopback {

namespace {

SOCKET native(Socket s) { return static_cast<SOCKET>(s); }

// Winsock is started once for the process and never stopped.
bool started() {
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

sockaddr_in loopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(port));
  return addr;
}

}  // namespace

Socket Bind(int& port) {
  if (!started()) return kNoSocket;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in addr = loopbackAddress(0);
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  port = ntohs(addr.sin_port);
  return static_cast<Socket>(s);
}

Socket Listen(int& port) {
  Socket s = Bind(port);
  if (s == kNoSocket) throw std::runtime_error("fake service: socket/bind on 127.0.0.1 failed");
  if (::listen(native(s), 128) != 0) {
    ::closesocket(native(s));
    throw std::runtime_error("fake service: listen on 127.0.0.1 failed");
  }
  return s;
}

Socket Accept(Socket listener, bool& retry) {
  SOCKET s = ::accept(native(listener), nullptr, nullptr);
  retry = s == INVALID_SOCKET && WSAGetLastError() == WSAECONNRESET;
  return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

// Shutting a listening socket down does not wake accept() here; a
// connection does, and the accepting loop, told to stop, closes it.
void WakeAccept(Socket, int port) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return;
  sockaddr_in addr = loopbackAddress(port);
  ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::closesocket(s);
}

void Interrupt(Socket s) { ::shutdown(native(s), SD_BOTH); }

long Send(Socket s, const char* data, std::size_t size) {
  return ::send(native(s), data, static_cast<int>(size), 0);
}

long Receive(Socket s, char* data, std::size_t size) {
  return ::recv(native(s), data, static_cast<int>(size), 0);
}

void Close(Socket s, bool reset) {
  if (reset) {
    // Winsock tells no count of unsent bytes: give the pieces a moment to
    // leave before a linger of 0 drops what is left.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    linger l{1, 0};  // closesocket() then sends RST instead of FIN
    ::setsockopt(native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  } else {
    ::shutdown(native(s), SD_SEND);
  }
  ::closesocket(native(s));
}

}  // namespace testsupport::loopback
