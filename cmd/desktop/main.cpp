#include <cstdio>
#include <cstdlib>

#include "clientui/run.h"

int main() {
  clientui::Run();
  // End at once: background tasks may still be inside the network library,
  // and no static destructor may run under them.
  std::fflush(nullptr);
  std::quick_exit(0);
}
