#pragma once

namespace cli {

// The whole program: reads the command line and the environment, runs the
// command and returns the exit status. Main thread, once.
int Main(int argc, char** argv);

}  // namespace cli
