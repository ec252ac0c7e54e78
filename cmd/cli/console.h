#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace cli {

// How progress shows on standard error.
enum class ProgressMode {
  kNone,   // --quiet
  kLive,   // a terminal: one line, redrawn in place
  kPlain,  // anything else: one plain line per change
};

// Standard output and standard error, shared by every thread of the
// program. Each call writes whole lines at once, so the output of parallel
// audits never interleaves within a line. Thread-safe.
class Console {
 public:
  Console(bool colour, ProgressMode progress, int columns);

  // Colour and status badges on standard output.
  bool colour() const { return colour_; }
  ProgressMode progress() const { return progress_; }

  // Writes `text` to standard output and flushes it. A live progress line
  // is taken away first and drawn again after.
  void Out(std::string_view text);

  // The errno of the first write to standard output that failed, or 0.
  int outError() const { return outError_.load(); }

  // Writes "velmora: " and `message` (made printable) as one line to
  // standard error.
  void Error(std::string_view message);

  // Shows `line` (already printable) as the progress: in place on a
  // terminal, cut to its width; as a line of its own otherwise.
  void Progress(std::string_view line);

  // Takes a live progress line away.
  void EndProgress();

 private:
  void clearLive();  // mu_ held
  void drawLive();   // mu_ held

  const bool colour_;
  const ProgressMode progress_;
  const int columns_;
  std::atomic<int> outError_{0};
  std::mutex mu_;
  std::string live_;  // guarded by mu_: the progress line on the terminal, if any
};

// `text` in the SGR style `sgr` ("1" bold, "32" green) when `colour`,
// otherwise unchanged.
std::string Paint(std::string_view text, std::string_view sgr, bool colour);

}  // namespace cli
