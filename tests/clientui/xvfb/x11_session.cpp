#include "x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace x11test {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> cStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::unique_ptr<Xvfb> Xvfb::Start(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  // Everything the child needs is built before fork: no allocation after it.
  std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                   "-screen",   "0",          screen,
                                   "-nolisten", "tcp",        "-noreset"};
  auto argv = cStrings(args);
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  // Xvfb writes the display number it chose once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return nullptr;
  }
  return std::unique_ptr<Xvfb>(new Xvfb(pid, ":" + number));
}

Xvfb::~Xvfb() {
  ::kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

Child::Child(const std::string& path, const std::vector<std::string>& env,
             const std::string& workingDir) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return;
  // Built before fork: the parent runs threads, so the child must not allocate.
  std::vector<std::string> args = {path}, envCopy = env;
  auto argv = cStrings(args);
  auto envp = cStrings(envCopy);
  pid_ = fork();
  if (pid_ == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  fcntl(outFd_, F_SETFL, O_NONBLOCK);
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  kill();
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

void Child::drain() {
  char buf[4096];
  for (auto [fd, text] : {std::pair{outFd_, &out_}, std::pair{errFd_, &err_}}) {
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text->append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<int> Child::waitExit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = Clock::now() + timeout;
  do {
    drain();
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      drain();
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

void Child::kill() {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  status_ = status;
}

std::string Child::out() {
  drain();
  return out_;
}

std::string Child::err() {
  drain();
  return err_;
}

Watcher::Watcher(const std::string& display) {
  int screenNumber = 0;
  conn_ = xcb_connect(display.c_str(), &screenNumber);
  if (xcb_connection_has_error(conn_)) {
    xcb_disconnect(conn_);
    conn_ = nullptr;
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  root_ = screen->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(conn_);
}

Watcher::~Watcher() {
  if (conn_) xcb_disconnect(conn_);
}

std::uint32_t Watcher::waitForMap(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const int fd = xcb_get_file_descriptor(conn_);
  while (true) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
      std::uint32_t mapped = 0;
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        if (!map->override_redirect) mapped = map->window;
      }
      std::free(event);
      if (mapped) return mapped;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(conn_)) return 0;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
}

std::uint32_t Watcher::atom(const char* name) {
  auto cookie = xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn_, cookie, nullptr);
  const std::uint32_t value = reply ? reply->atom : 0;
  std::free(reply);
  return value;
}

std::string Watcher::title(std::uint32_t window) {
  auto cookie =
      xcb_get_property(conn_, 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(conn_, cookie, nullptr);
  std::string text;
  if (reply) {
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return text;
}

std::pair<int, int> Watcher::size(std::uint32_t window) {
  xcb_get_geometry_reply_t* reply =
      xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
  std::pair<int, int> out{0, 0};
  if (reply) out = {reply->width, reply->height};
  std::free(reply);
  return out;
}

std::pair<int, int> Watcher::minimumSize(std::uint32_t window) {
  // WM_SIZE_HINTS: flags, then x, y, width, height, then min width and height.
  constexpr std::uint32_t kMinSizeFlag = 1u << 4;
  auto cookie =
      xcb_get_property(conn_, 0, window, atom("WM_NORMAL_HINTS"), atom("WM_SIZE_HINTS"), 0, 18);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(conn_, cookie, nullptr);
  std::pair<int, int> out{0, 0};
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 7 * 4) {
    const auto* v = static_cast<const std::int32_t*>(xcb_get_property_value(reply));
    if (static_cast<std::uint32_t>(v[0]) & kMinSizeFlag) out = {v[5], v[6]};
  }
  std::free(reply);
  return out;
}

void Watcher::requestClose(std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom("WM_PROTOCOLS");
  message.data.data32[0] = atom("WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(conn_);
}

long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace x11test
