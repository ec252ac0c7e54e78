#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "system.h"

namespace cli::sys {

namespace {

// The C.UTF-8 character data, made once; null when the locale is missing.
locale_t utf8Locale() {
  static const locale_t kUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return kUtf8;
}

int descriptor(Stream stream) {
  switch (stream) {
    case Stream::kIn:
      return STDIN_FILENO;
    case Stream::kOut:
      return STDOUT_FILENO;
    case Stream::kErr:
      break;
  }
  return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(Stream stream) { return isatty(descriptor(stream)) == 1; }

int ErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

char32_t SimpleLower(char32_t c) {
  const locale_t locale = utf8Locale();
  if (locale == static_cast<locale_t>(0)) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

void HandleInterrupts(std::function<void()> onFirst, int secondStatus) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked here, so in every thread started later; only the waiter below takes it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, onFirst = std::move(onFirst), secondStatus] {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) return;
    onFirst();
    if (sigwait(&set, &signal) != 0) return;
    _exit(secondStatus);
  }).detach();
}

namespace {

// The terminal's modes while the echo is off, for the signal handler below.
termios savedModes{};
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Ctrl+C (or any other end) at the prompt: the terminal gets its echo back
// before the signal does what it does by default. tcsetattr, signal and
// raise are async-signal-safe.
void restoreAndRaise(int signal) {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedModes);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

std::string ReadLineWithoutEcho(std::string_view prompt) {
  const bool terminal = tcgetattr(STDIN_FILENO, &savedModes) == 0;
  struct sigaction previous[std::size(kPromptSignals)] = {};
  if (terminal) {
    struct sigaction restore {};
    restore.sa_handler = &restoreAndRaise;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
      sigaction(kPromptSignals[i], &restore, &previous[i]);
    }
    termios quiet = savedModes;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Asked only once the echo is off, so nothing typed after it shows.
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedModes);
    for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
      sigaction(kPromptSignals[i], &previous[i], nullptr);
    }
  }
  return line;
}

}  // namespace cli::sys
