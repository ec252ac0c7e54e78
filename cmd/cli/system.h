#pragma once

// The seam to the operating system: terminals, Ctrl+C, and the character
// case mapping of the C.UTF-8 locale. Everything POSIX of the program is behind it,
// in system_posix.cpp.

#include <functional>
#include <string>
#include <string_view>

namespace cli::sys {

enum class Stream { kIn, kOut, kErr };

// Whether the stream is a terminal. Any thread.
bool IsTerminal(Stream stream);

// The width of the terminal on standard error in columns, or 0 when it is
// not a terminal or does not say. Any thread.
int ErrorColumns();

// The simple (one-to-one) lower-case mapping of a character, by the C.UTF-8
// locale; ASCII letters only when the locale is missing. Any thread.
char32_t SimpleLower(char32_t c);

// Takes over Ctrl+C (SIGINT) and SIGTERM for the rest of the process: the
// first one calls `onFirst` on a thread of its own, a second one ends the
// process at once with `secondStatus`. Must be called on the main thread before any
// other thread is started (the signal is blocked in every thread and
// waited for by one). Call once.
void HandleInterrupts(std::function<void()> onFirst, int secondStatus);

// Reads one line from the terminal on standard input with echo turned off,
// after writing `prompt` to standard error, so a secret typed there is not
// shown; the line break is not part of it. Empty when the terminal cannot be
// read. Main thread.
std::string ReadLineWithoutEcho(std::string_view prompt);

}  // namespace cli::sys
