#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/loopback_socket.h"

namespace testsupport::loopback {

Socket Bind(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

Socket Listen(int& port) {
  Socket s = Bind(port);
  if (s == kNoSocket) throw std::runtime_error("fake service: socket/bind on 127.0.0.1 failed");
  if (::listen(static_cast<int>(s), 128) != 0) {
    ::close(static_cast<int>(s));
    throw std::runtime_error("fake service: listen on 127.0.0.1 failed");
  }
  return s;
}

Socket Accept(Socket listener, bool& retry) {
  int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  retry = fd < 0 && (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE);
  return fd < 0 ? kNoSocket : fd;
}

// On Linux, shutting down a listening socket wakes a blocked accept().
void WakeAccept(Socket listener, int) { ::shutdown(static_cast<int>(listener), SHUT_RDWR); }

void Interrupt(Socket s) { ::shutdown(static_cast<int>(s), SHUT_RDWR); }

long Send(Socket s, const char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::send(static_cast<int>(s), data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long Receive(Socket s, char* data, std::size_t size) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(s), data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void Close(Socket s, bool reset) {
  const int fd = static_cast<int>(s);
  if (reset) {
    // close() with linger 0 drops unsent data, so let the pieces leave first.
    for (int i = 0; i < 200; ++i) {
      int unsent = 0;
      if (::ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    linger l{1, 0};  // close() then sends RST instead of FIN
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  } else {
    ::shutdown(fd, SHUT_WR);
  }
  ::close(fd);
}

}  // namespace testsupport::loopback
