#pragma once

namespace cli {

// The program's exit statuses.
inline constexpr int kExitOk = 0;            // every check passed or was informational
inline constexpr int kExitChecksFailed = 1;  // a check failed (or warned, with --fail-on warn)
// Nothing matched (tools SEARCH); the same number, as grep's "no lines selected".
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitUsage = 2;  // the command line or a setting is wrong
// A connection or service error, a report that did not complete, or output
// that could not be written.
inline constexpr int kExitService = 3;
inline constexpr int kExitInterrupted = 130;  // Ctrl+C (128 + SIGINT)

// The status of several outcomes: interrupted over service errors over
// failed checks over success.
int WorstExit(int a, int b);

}  // namespace cli
