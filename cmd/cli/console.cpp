#include "console.h"

#include <cerrno>
#include <cstdio>

#include "terminal_text.h"

namespace cli {

namespace {

constexpr std::string_view kClearLine = "\r\033[K";

// The errno of a failed write, or 0.
int write(std::FILE* stream, std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0) {
    return errno != 0 ? errno : EIO;
  }
  return 0;
}

}  // namespace

std::string Paint(std::string_view text, std::string_view sgr, bool colour) {
  if (!colour || sgr.empty()) return std::string(text);
  std::string out("\033[");
  out.append(sgr).append("m").append(text).append("\033[0m");
  return out;
}

Console::Console(bool colour, ProgressMode progress, int columns)
    : colour_(colour), progress_(progress), columns_(columns) {}

void Console::clearLive() {
  if (!live_.empty()) write(stderr, kClearLine);
}

void Console::drawLive() {
  if (live_.empty()) return;
  std::string line(kClearLine);
  // One column short of the width: a line that fills it would wrap on some terminals.
  line.append(columns_ > 1 ? FitWidth(live_, static_cast<std::size_t>(columns_ - 1)) : live_);
  write(stderr, line);
}

void Console::Out(std::string_view text) {
  std::lock_guard lock(mu_);
  clearLive();
  if (const int error = write(stdout, text); error != 0) {
    int none = 0;
    outError_.compare_exchange_strong(none, error);
  }
  drawLive();
}

void Console::Error(std::string_view message) {
  std::lock_guard lock(mu_);
  clearLive();
  std::string line("velmora: ");
  line.append(Printable(message)).append("\n");
  write(stderr, line);
  drawLive();
}

void Console::Progress(std::string_view line) {
  std::lock_guard lock(mu_);
  switch (progress_) {
    case ProgressMode::kNone:
      return;
    case ProgressMode::kPlain: {
      std::string text(line);
      text.push_back('\n');
      write(stderr, text);
      return;
    }
    case ProgressMode::kLive:
      live_ = line;
      drawLive();
      return;
  }
}

void Console::EndProgress() {
  std::lock_guard lock(mu_);
  clearLive();
  live_.clear();
}

}  // namespace cli
